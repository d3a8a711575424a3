#include "ProgramView.h"

#include "Alert.h"
#include "Controls.h"
#include "FilePanel.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// Admits a text only while its file system bytes fit the stored setting.
class ByteLimit : public QValidator {
public:
    ByteLimit(int limit, QObject* parent) : QValidator(parent), maxBytes(limit) {}
    State validate(QString& input, int&) const override
    {
        return QFile::encodeName(input).size() <= maxBytes ? Acceptable : Invalid;
    }

private:
    int maxBytes;
};

QCheckBox* MakeCheckBox(const QString& name, const QString& label, int top, QWidget* parent)
{
    return Place(Named(new QCheckBox(label, parent), name), QPoint(0, top));
}

QPushButton* MakeButton(const QString& name, const QString& label, QWidget* parent)
{
    auto* button = Named(new QPushButton(label, parent), name);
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
    // Right and bottom are inclusive: W is the rightmost column of the view.
    const int W = frame.width() - 1;

    setGogoLocationButton = MakeButton(QStringLiteral("SetGogoLocation"), tr("Bro&wse..."), this);
    // Its preferred width, a height of 21, and never past the view's right edge.
    const QPoint browseTopLeft(W - 74, 0);
    const int browseWidth = std::min(setGogoLocationButton->sizeHint().width(), W - browseTopLeft.x() + 1);
    setGogoLocationButton->setGeometry(QRect(browseTopLeft, QSize(browseWidth, 21 + 1)));

    // The text control: its label left of the divider at 115, the field up to W - 79.
    const int divider = 115;
    gogoLocationLabel = Named(new QLabel(tr("Gogo l&ocation:"), this), QStringLiteral("GogoLocationLabel"));
    gogoLocationLabel->setTextFormat(Qt::PlainText);
    gogoLocationText = Named(new QLineEdit(this), QStringLiteral("GogoLocation"));
    gogoLocationText->setValidator(new ByteLimit(kMaxGogoLocationBytes, gogoLocationText));
    gogoLocationLabel->setBuddy(gogoLocationText);
    const int controlHeight =
        std::max(gogoLocationLabel->sizeHint().height(), gogoLocationText->sizeHint().height());
    gogoLocationLabel->setGeometry(QRect(QPoint(0, 1), QPoint(divider - 1, controlHeight)));
    gogoLocationText->setGeometry(QRect(QPoint(divider, 1), QPoint(W - 79, controlHeight)));
    const int G = controlHeight; // the control's bottom

    dontCloseOnAddBox = MakeCheckBox(QStringLiteral("DontCloseOnAdd"),
                                     tr("Do not &close \"Add files panel\" on adding files"), G + 5, this);
    dontClearOnOpenBox = MakeCheckBox(QStringLiteral("DontClearOnOpen"),
                                      tr("Do not clear c&urrent list when opening another list"),
                                      dontCloseOnAddBox->geometry().bottom() + 5, this);
    selfRegisterBox =
        MakeCheckBox(QStringLiteral("SelfRegisterMIMEType"), tr("&Self-install MIME type on startup"),
                     dontClearOnOpenBox->geometry().bottom() + 5, this);

    const int S = selfRegisterBox->geometry().bottom();
    QPushButton* installButton =
        Place(MakeButton(QStringLiteral("RegisterMIMETypeNow"), tr("&Install MIME type now"), this),
              QPoint(19, S + 5));
    QPushButton* deleteButton =
        Place(MakeButton(QStringLiteral("UnregisterMIMETypeNow"), tr("&Delete MIME type now"), this),
              QPoint(installButton->geometry().right() + 4, S + 5));

    FocusOrder({gogoLocationText, setGogoLocationButton, dontCloseOnAddBox, dontClearOnOpenBox,
                selfRegisterBox, installButton, deleteButton});

    gogoLocationText->setText(FromPath(settings.GogoLocation()));
    dontCloseOnAddBox->setChecked(settings.DontCloseOnAdd());
    dontClearOnOpenBox->setChecked(settings.DontClearOnOpen());
    selfRegisterBox->setChecked(settings.SelfRegisterMimeType());

    // Connected once the initial values are in, so that only changes post.
    connect(setGogoLocationButton, &QPushButton::clicked, this, [this] { Post(MSG_LOCATE_GOGO); });
    connect(gogoLocationText, &QLineEdit::textChanged, this, [this] { Post(MSG_GOGO_LOCATION_CHANGED); });
    connect(dontCloseOnAddBox, &QCheckBox::toggled, this, [this] { Post(MSG_DONT_CLOSE_ON_ADD); });
    connect(dontClearOnOpenBox, &QCheckBox::toggled, this, [this] { Post(MSG_DONT_CLEAR_ON_OPEN); });
    connect(selfRegisterBox, &QCheckBox::toggled, this, [this] { Post(MSG_SELF_REGISTER_MIME); });
    connect(installButton, &QPushButton::clicked, this, [this] { Post(MSG_INSTALL_MIME_NOW); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { Post(MSG_DELETE_MIME_NOW); });
}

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
    GogoLocationChanged();
}

void ProgramView::GogoLocationChanged()
{
    settings.SetGogoLocation(QFile::encodeName(gogoLocationText->text()).toStdString());
}

void ProgramView::SwitchChanged(uint32_t code)
{
    if (code == MSG_DONT_CLOSE_ON_ADD)
        settings.SetDontCloseOnAdd(dontCloseOnAddBox->isChecked());
    else if (code == MSG_DONT_CLEAR_ON_OPEN)
        settings.SetDontClearOnOpen(dontClearOnOpenBox->isChecked());
    else if (code == MSG_SELF_REGISTER_MIME)
        settings.SetSelfRegisterMimeType(selfRegisterBox->isChecked());
}
