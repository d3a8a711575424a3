#include "OptionsView.h"

#include "Controls.h"
#include "FilePanel.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/Paths.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QValidator>

#include <algorithm>

namespace {

constexpr int kMenuDivider = 117;
constexpr int kTextDivider = 115;

int FileNameBytes(const QString& text)
{
    return int(QFile::encodeName(text).size());
}

// A pop-up radio menu: "Default", a separator, then `labels`; "Default" marked, the button
// showing the marked item's label.
QMenu* MakeRadioMenu(const QString& name, const QStringList& labels, QPushButton* button)
{
    auto* menu = new QMenu(button);
    menu->setObjectName(name);
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto addItem = [menu, group, button](const QString& label) {
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        group->addAction(action);
        QObject::connect(action, &QAction::toggled, button, [button, action](bool on) {
            if (on)
                button->setText(action->text());
        });
        return action;
    };
    QAction* defaultItem = addItem(OptionsView::tr("Default"));
    menu->addSeparator();
    for (const QString& label : labels)
        addItem(label);
    defaultItem->setChecked(true);
    button->setMenu(menu);
    return menu;
}

// A menu field: its label, and the pop-up button that shows the marked item.
QWidget* MakeMenuField(const QString& name, const QString& label, QWidget* parent, QPushButton** button)
{
    auto* field = new QWidget(parent);
    Named(field, name);
    auto* text = new QLabel(label, field);
    text->setTextFormat(Qt::PlainText);
    *button = new QPushButton(field);
    (*button)->setAutoDefault(false);
    (*button)->setAccessibleName(name);
    text->setBuddy(*button);
    return field;
}

// Gives a menu field its preferred size at `topLeft`: the label up to the divider, then the
// pop-up button, wide enough for its longest item so that it never changes size.
void PlaceMenuField(QWidget* field, QPoint topLeft)
{
    auto* label = field->findChild<QLabel*>();
    auto* button = field->findChild<QPushButton*>();
    const QString shown = button->text();
    int width = 0;
    for (const QAction* action : button->menu()->actions()) {
        if (action->isSeparator())
            continue;
        button->setText(action->text());
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(shown);
    const int height = std::max(label->sizeHint().height(), button->sizeHint().height());
    label->setGeometry(0, 0, kMenuDivider, height);
    button->setGeometry(kMenuDivider, 0, width, height);
    field->setGeometry(QRect(topLeft, QSize(kMenuDivider + width, height)));
}

QCheckBox* MakeCheckBox(const QString& name, const QString& label, QWidget* parent, QPoint topLeft)
{
    return Place(Named(new QCheckBox(label, parent), name), topLeft);
}

} // namespace

// Refuses edits that would make the text longer, in bytes, than it may be: the limit, or the
// length of a longer text that was set from outside.
class OutputDirLimit : public QValidator {
public:
    OutputDirLimit(int bytes, QObject* parent) : QValidator(parent), limit(bytes), allowance(bytes) {}
    State validate(QString& input, int&) const override
    {
        return FileNameBytes(input) <= allowance ? Acceptable : Invalid;
    }
    void Allow(const QString& text) { allowance = std::max(limit, FileNameBytes(text)); }

private:
    int limit;
    int allowance;
};

OptionsView::OptionsView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Gogo options"));
    setGeometry(frame);
    // W: the view's rightmost column; positions below are (left, top)-(right, bottom) inclusive.
    const int w = width() - 1;

    QPushButton* bitRateButton = nullptr;
    bitRateField = MakeMenuField(QStringLiteral("BitRateField"), tr("&Bit rate:"), this, &bitRateButton);
    QStringList rates;
    for (int rate : bitRates)
        rates << tr("%1 kbps").arg(rate);
    bitRateMenu = MakeRadioMenu(QStringLiteral("BitRate"), rates, bitRateButton);
    PlaceMenuField(bitRateField, QPoint(0, 0));

    QPushButton* outputModeButton = nullptr;
    outputModeField =
        MakeMenuField(QStringLiteral("OutputModeField"), tr("Output &mode:"), this, &outputModeButton);
    outputModeMenu = MakeRadioMenu(QStringLiteral("OutputMode"),
                                   {tr("Monoaural"), tr("Stereo"), tr("Joint stereo")}, outputModeButton);
    PlaceMenuField(outputModeField, QPoint(0, 25));
    const int m = outputModeField->geometry().bottom();

    outputDirButton = Named(new QPushButton(tr("Br&owse..."), this), QStringLiteral("OutputDirButton"));
    outputDirButton->setAutoDefault(false);
    // Its preferred width, a height of 21, and never past the view's right edge.
    const QPoint buttonTopLeft(w - 74, m + 4);
    const int buttonWidth = std::min(outputDirButton->sizeHint().width(), w - buttonTopLeft.x() + 1);
    outputDirButton->setGeometry(QRect(buttonTopLeft, QSize(buttonWidth, 21 + 1)));
    connect(outputDirButton, &QPushButton::clicked, this,
            [this] { PostMessage(window(), Message(MSG_SELECT_OUTPUT_DIR)); });

    auto* outputDirLabel = new QLabel(tr("Output &directory:"), this);
    outputDirLabel->setObjectName(QStringLiteral("OutputDirLabel"));
    outputDirLabel->setTextFormat(Qt::PlainText);
    outputDirText = Named(new QLineEdit(this), QStringLiteral("OutputDirText"));
    outputDirLabel->setBuddy(outputDirText);
    outputDirLimit = new OutputDirLimit(kMaxOutputDirBytes, outputDirText);
    outputDirText->setValidator(outputDirLimit);
    connect(outputDirText, &QLineEdit::textChanged, this,
            [this](const QString& text) { outputDirLimit->Allow(text); });
    // The control spans (0, M + 5) to W - 79 at its preferred height; the label takes the part
    // before the divider, the text field W - 203 from there on.
    const int textHeight = std::max(outputDirLabel->sizeHint().height(), outputDirText->sizeHint().height());
    const int textTop = m + 5;
    outputDirLabel->setGeometry(QRect(QPoint(0, textTop), QSize(kTextDivider, textHeight)));
    outputDirText->setGeometry(QRect(QPoint(kTextDivider, textTop), QSize(w - 203 + 1, textHeight)));
    const int t = textTop + textHeight - 1;

    disablePsycho =
        MakeCheckBox(QStringLiteral("DisablePsycho"), tr("Disable ps&ycho-acoustic"), this, QPoint(0, t + 5));
    const int p = disablePsycho->geometry().bottom();
    deleteWave = MakeCheckBox(QStringLiteral("DeleteWave"), tr("Delete &wave file after encoding"), this,
                              QPoint(0, p + 5));

    FocusOrder({bitRateButton, outputModeButton, outputDirText, outputDirButton, disablePsycho, deleteWave});
}

int OptionsView::MarkedPosition(const QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return i;
    }
    return 0;
}

EncoderOptions OptionsView::Options() const
{
    EncoderOptions options;
    const int rate = MarkedPosition(bitRateMenu);
    if (rate >= 2 && rate - 2 < int(bitRates.size()))
        options.bitRate = bitRates[size_t(rate - 2)];
    static constexpr char kModes[] = {'m', 's', 'j'};
    const int mode = MarkedPosition(outputModeMenu);
    if (mode >= 2 && mode - 2 < int(std::size(kModes)))
        options.mode = kModes[mode - 2];
    options.outputDir = QFile::encodeName(outputDirText->text()).toStdString();
    options.disablePsycho = disablePsycho->checkState() == Qt::Checked;
    options.deleteWave = deleteWave->checkState() == Qt::Checked;
    return options;
}

FilePanel* OptionsView::OutputDirPanel()
{
    if (!outputDirPanel) {
        outputDirPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::Directories, false,
                                       MSG_OUTPUT_DIR_CHOSEN, tr("Select output directory"), this);
        outputDirPanel->SetDefaultButtonLabel(tr("Select"));
    }
    return outputDirPanel;
}

void OptionsView::ShowOutputDirPanel()
{
    OutputDirPanel()->Show();
}

void OptionsView::SetOutputDir(const std::string& path)
{
    const QString text = FromPath(path);
    // The field checks the new text against the allowance before it reports the change.
    outputDirLimit->Allow(text);
    outputDirText->setText(text);
}
