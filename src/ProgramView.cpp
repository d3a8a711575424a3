#include "ProgramView.h"

#include "Alert.h"
#include "Controls.h"
#include "FilePanel.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "platform/PathEncoding.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>

namespace {

// Admits a text only while its file system bytes fit the stored setting.
class ByteLimit : public QValidator {
public:
    ByteLimit(int limit, QObject* parent) : QValidator(parent), maxBytes(limit) {}
    State validate(QString& input, int&) const override
    {
        // Counts bytes after conversion, not characters: 600 characters that take two bytes each
        // come to 1200 and are refused under a limit of 1023. Invalid, unlike Intermediate, makes
        // the field drop the keystroke or paste.
        return qsizetype(ToPath(input).size()) <= maxBytes ? Acceptable : Invalid;
    }

private:
    int maxBytes;
};

// Where the location field starts after its label, and the least room between them.
constexpr int kDivider = 115;
// A label 100 wide gives max(115, 106) = 115, while one 120 wide moves the field out to 126.
constexpr int kLabelGap = 6;

QCheckBox* MakeCheckBox(const QString& name, const QString& label, QWidget* parent)
{
    return Named(new QCheckBox(label, parent), name);
}

QPushButton* MakeButton(const QString& name, const QString& label, QWidget* parent)
{
    auto* button = Named(new QPushButton(label, parent), name);
    // Keeps Enter, pressed elsewhere in a dialog, from clicking this button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ProgramView::ProgramView(const QRect& frame, SettingsStore& store, QWidget* parent)
    : QWidget(parent), settings(store)
{
    setObjectName(QStringLiteral("Program options"));
    setGeometry(frame);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    // Built in the order the eye reads the tab, which is also the keyboard's.
    gogoLocationLabel = Named(new QLabel(tr("Gogo l&ocation:"), this), QStringLiteral("GogoLocationLabel"));
    gogoLocationLabel->setTextFormat(Qt::PlainText);
    gogoLocationText = Named(new QLineEdit(this), QStringLiteral("GogoLocation"));
    gogoLocationText->setValidator(new ByteLimit(kMaxGogoLocationBytes, gogoLocationText));
    gogoLocationLabel->setBuddy(gogoLocationText);
    setGogoLocationButton = MakeButton(QStringLiteral("SetGogoLocation"), tr("Bro&wse..."), this);

    dontCloseOnAddBox = MakeCheckBox(QStringLiteral("DontCloseOnAdd"),
                                     tr("Do not &close \"Add files panel\" on adding files"), this);
    dontClearOnOpenBox = MakeCheckBox(QStringLiteral("DontClearOnOpen"),
                                      tr("Do not clear c&urrent list when opening another list"), this);
    selfRegisterBox =
        MakeCheckBox(QStringLiteral("SelfRegisterMIMEType"), tr("&Self-install MIME type on startup"), this);
    QPushButton* installButton =
        MakeButton(QStringLiteral("RegisterMIMETypeNow"), tr("&Install MIME type now"), this);
    QPushButton* deleteButton =
        MakeButton(QStringLiteral("UnregisterMIMETypeNow"), tr("&Delete MIME type now"), this);

    // The location field starts at the divider, 115, or further right when its label needs more
    // room; "Browse..." starts 5 right of the field's last pixel.
    gogoLocationLabel->setFixedWidth(std::max(kDivider, gogoLocationLabel->sizeHint().width() + kLabelGap));
    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(0);
    locationRow->addWidget(gogoLocationLabel);
    locationRow->addWidget(gogoLocationText, 1);
    locationRow->addSpacing(4);
    locationRow->addWidget(setGogoLocationButton);

    // The list type buttons in line with the check boxes' labels, the second starting 4 right of
    // the first's last pixel.
    QStyleOptionButton box;
    box.initFrom(selfRegisterBox);
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, selfRegisterBox) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &box, selfRegisterBox);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    typeRow->addSpacing(indent);
    typeRow->addWidget(installButton);
    typeRow->addSpacing(3);
    typeRow->addWidget(deleteButton);
    typeRow->addStretch(1);

    // Rows, each starting 5 below the last pixel of the one above.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(locationRow);
    column->addWidget(dontCloseOnAddBox, 0, Qt::AlignLeft);
    column->addWidget(dontClearOnOpenBox, 0, Qt::AlignLeft);
    column->addWidget(selfRegisterBox, 0, Qt::AlignLeft);
    column->addLayout(typeRow);
    column->addStretch(1);

    gogoLocationText->setText(FromPath(settings.GogoLocation()));
    dontCloseOnAddBox->setChecked(settings.DontCloseOnAdd());
    dontClearOnOpenBox->setChecked(settings.DontClearOnOpen());
    selfRegisterBox->setChecked(settings.SelfRegisterMimeType());

    // Connected once the initial values are in, so that only changes post.
    connect(setGogoLocationButton, &QPushButton::clicked, this, [this] { Post(MSG_LOCATE_GOGO); });
    connect(gogoLocationText, &QLineEdit::textChanged, this, &ProgramView::GogoLocationChanged);
    Keep(dontCloseOnAddBox, &Settings::dontCloseOnAdd);
    Keep(dontClearOnOpenBox, &Settings::dontClearOnOpen);
    Keep(selfRegisterBox, &Settings::selfRegisterMimeType);
    connect(installButton, &QPushButton::clicked, this, [this] { Post(MSG_INSTALL_MIME_NOW); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { Post(MSG_DELETE_MIME_NOW); });
}

// The window is looked up at each post, so the tab may be moved to another one. The message waits
// for the event loop: if a box is toggled twice before then, both messages find its final state.
void ProgramView::Post(uint32_t code)
{
    PostMessage(window(), Message(code));
}

FilePanel* ProgramView::LocateGogoPanel()
{
    if (!locateGogoPanel) {
        locateGogoPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::FilesAndLinks, false,
                                        MSG_GOGO_CHOSEN, tr("Locate Gogo"), this);
        locateGogoPanel->SetDefaultButtonLabel(tr("Select"));
    }
    return locateGogoPanel;
}

void ProgramView::ShowLocateGogoPanel()
{
    LocateGogoPanel()->Show();
}

// An overlong path is turned away before the field or the store is touched, so the two stay in
// agreement. A path of exactly 1023 bytes is still accepted.
void ProgramView::SetGogoLocation(const std::string& path)
{
    // Cut short, the path would name some other file.
    if (path.size() > size_t(kMaxGogoLocationBytes)) {
        Alert::Go(QStringLiteral("GogoLocationTooLong"),
                  tr("The chosen path is longer than %1 bytes, so it cannot be kept as the Gogo location. "
                     "The location stays as it was.")
                      .arg(kMaxGogoLocationBytes));
        return;
    }
    gogoLocationText->setText(FromPath(path));
    // Stores the path at once; the message queued by the text change arrives later, and there is
    // none when the text was already the same.
    GogoLocationChanged();
}

// Takes whatever the field holds, so a half-typed or empty location is stored as it stands.
void ProgramView::GogoLocationChanged()
{
    settings.SetGogoLocation(ToPath(gogoLocationText->text()));
}

void ProgramView::Keep(QCheckBox* box, bool Settings::*member)
{
    connect(box, &QCheckBox::toggled, this, [this, member](bool on) { settings.Set(member, on); });
}
