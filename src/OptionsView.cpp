#include "OptionsView.h"

#include "Controls.h"
#include "FilePanel.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "platform/PathEncoding.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QValidator>

#include <algorithm>

namespace {

// Where the fields start after their labels, and the least room between a label and its field.
constexpr int kDivider = 117;
constexpr int kLabelGap = 6;

int FileNameBytes(const QString& text)
{
    return int(ToPath(text).size());
}

// What the pop-up button shows of an item: its label, without what the menu shows beside it
// (after a tab).
QString ShownPart(const QAction* action)
{
    return action->text().section(QLatin1Char('\t'), 0, 0);
}

// Read out for the marked item: all of it, the part beside the label too.
QString DescribedPart(const QAction* action)
{
    return action->text().replace(QLatin1Char('\t'), QStringLiteral(", "));
}

// A pop-up radio menu: `first` ("Default" unless said), a separator, then `labels`; the first
// marked, the button showing the marked item's label.
QMenu* MakeRadioMenu(const QString& name, const QStringList& labels, QPushButton* button,
                     const QString& first = OptionsView::tr("Default"))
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
            if (on) {
                button->setText(ShownPart(action));
                button->setAccessibleDescription(DescribedPart(action));
            }
        });
        return action;
    };
    QAction* defaultItem = addItem(first);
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
    // Heard as the label the user reads beside it; the marked item is its description.
    (*button)->setAccessibleName(Spoken(label));
    text->setBuddy(*button);
    return field;
}

// Lays out a menu field: its label as wide as `labelWidth` (where the pop-up button starts), then
// the pop-up button, wide enough for its longest item so that it never changes size.
void LayOutMenuField(QWidget* field, int labelWidth)
{
    auto* label = field->findChild<QLabel*>();
    auto* button = field->findChild<QPushButton*>();
    const QString shown = button->text();
    int width = 0;
    for (const QAction* action : button->menu()->actions()) {
        if (action->isSeparator())
            continue;
        button->setText(ShownPart(action));
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(width);
    label->setFixedWidth(labelWidth);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label);
    row->addWidget(button);
}

QCheckBox* MakeCheckBox(const QString& name, const QString& label, QWidget* parent)
{
    return Named(new QCheckBox(label, parent), name);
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

OptionsView::OptionsView(const QRect& frame, SettingsStore& store, QWidget* parent)
    : QWidget(parent), settings(store)
{
    setObjectName(QStringLiteral("Gogo options"));
    setGeometry(frame);

    // Built in the order the eye reads the tab, which is also the keyboard's.
    QPushButton* bitRateButton = nullptr;
    bitRateField = MakeMenuField(QStringLiteral("BitRateField"), BitRateLabel(), this, &bitRateButton);
    QStringList rates;
    for (int rate : bitRates)
        rates << tr("%1 kbps").arg(rate);
    bitRateMenu = MakeRadioMenu(QStringLiteral("BitRate"), rates, bitRateButton);

    QPushButton* qualityButton = nullptr;
    qualityField = MakeMenuField(QStringLiteral("QualityField"), tr("&Quality:"), this, &qualityButton);
    QStringList qualities;
    for (int q = 0; q < int(qualityAverages.size()); ++q) {
        const QString label = q == 0   ? tr("Variable, V0 (best)")
                              : q == 9 ? tr("Variable, V9 (smallest)")
                                       : tr("Variable, V%1").arg(q);
        // Beside the label, in the menu's second column.
        qualities << label + QLatin1Char('\t') + tr("≈ %1 kbps").arg(qualityAverages[size_t(q)]);
    }
    qualityMenu = MakeRadioMenu(QStringLiteral("Quality"), qualities, qualityButton, tr("Constant bit rate"));
    for (QAction* item : qualityMenu->actions())
        connect(item, &QAction::toggled, this, [this](bool on) {
            if (on)
                QualityChosen();
        });

    QPushButton* outputModeButton = nullptr;
    outputModeField =
        MakeMenuField(QStringLiteral("OutputModeField"), tr("Output &mode:"), this, &outputModeButton);
    outputModeMenu = MakeRadioMenu(QStringLiteral("OutputMode"),
                                   {tr("Monoaural"), tr("Stereo"), tr("Joint stereo")}, outputModeButton);

    auto* outputDirLabel = new QLabel(tr("Output &directory:"), this);
    outputDirLabel->setObjectName(QStringLiteral("OutputDirLabel"));
    outputDirLabel->setTextFormat(Qt::PlainText);
    outputDirText = Named(new QLineEdit(this), QStringLiteral("OutputDirText"));
    outputDirText->setPlaceholderText(tr("none: beside each source"));
    // Said whatever the field holds; without it a screen reader hears the placeholder as the
    // description, "none" beside a folder.
    outputDirText->setAccessibleDescription(
        tr("The folder the MP3s are written to; left empty, each goes beside its source"));
    outputDirLabel->setBuddy(outputDirText);
    outputDirLimit = new OutputDirLimit(kMaxOutputDirBytes, outputDirText);
    outputDirText->setValidator(outputDirLimit);
    connect(outputDirText, &QLineEdit::textChanged, this, [this](const QString& text) {
        outputDirLimit->Allow(text);
        FollowOutputDir();
    });
    outputDirButton = Named(new QPushButton(tr("Br&owse..."), this), QStringLiteral("OutputDirButton"));
    outputDirButton->setAutoDefault(false);
    connect(outputDirButton, &QPushButton::clicked, this,
            [this] { PostMessage(window(), Message(MSG_SELECT_OUTPUT_DIR)); });

    disablePsycho = MakeCheckBox(QStringLiteral("DisablePsycho"), tr("Disable ps&ycho-acoustic"), this);
    deleteWave = MakeCheckBox(QStringLiteral("DeleteWave"), tr("Delete &wave file after encoding"), this);

    // Where the MP3s go, said in words: beside each source unless an output directory is given.
    QPushButton* outputPlaceButton = nullptr;
    outputPlaceField =
        MakeMenuField(QStringLiteral("OutputPlaceField"), tr("Whe&re MP3s go:"), this, &outputPlaceButton);
    outputPlaceMenu =
        MakeRadioMenu(QStringLiteral("OutputPlace"),
                      {tr("Into the output directory"),
                       tr("Into the output directory, in folders\tas the sources' folders are")},
                      outputPlaceButton, tr("Beside each source file"));

    const QList<QAction*> places = outputPlaceMenu->actions();
    connect(places.at(0), &QAction::triggered, this, [this] { outputDirText->clear(); });
    // Left empty, the field means beside each source again, and the place says so.
    connect(outputDirText, &QLineEdit::editingFinished, this, &OptionsView::FollowOutputDir);
    for (int i = 2; i < places.size(); ++i) {
        connect(places.at(i), &QAction::triggered, this, [this] {
            if (outputDirText->text().isEmpty())
                outputDirText->setFocus(Qt::OtherFocusReason);
        });
    }

    keepOptions = MakeCheckBox(QStringLiteral("KeepOptions"), tr("&Keep these options"), this);
    keepOptions->setToolTip(tr("Start with these options next time (all but deleting the wave files)"));

    // A column of rows, each starting 5 below the last pixel of the one above. The three fields start at one
    // divider, 117, or further right when a label needs more room.
    // The bit rate's label may change to its longer form later; the divider leaves room for both.
    QLabel* bitRateLabel = bitRateField->findChild<QLabel*>();
    bitRateLabel->setText(LowestBitRateLabel());
    const int lowestWidth = bitRateLabel->sizeHint().width();
    bitRateLabel->setText(BitRateLabel());
    const int widestLabel = std::max({bitRateLabel->sizeHint().width(), lowestWidth,
                                      qualityField->findChild<QLabel*>()->sizeHint().width(),
                                      outputModeField->findChild<QLabel*>()->sizeHint().width(),
                                      outputPlaceField->findChild<QLabel*>()->sizeHint().width(),
                                      outputDirLabel->sizeHint().width()});
    const int divider = std::max(kDivider, widestLabel + kLabelGap);
    LayOutMenuField(bitRateField, divider);
    LayOutMenuField(qualityField, divider);
    LayOutMenuField(outputModeField, divider);
    LayOutMenuField(outputPlaceField, divider);
    outputDirLabel->setFixedWidth(divider);
    auto* outputDirRow = new QHBoxLayout;
    outputDirRow->setSpacing(0);
    outputDirRow->addWidget(outputDirLabel);
    outputDirRow->addWidget(outputDirText, 1);
    // "Browse..." starts 5 right of the field's last pixel.
    outputDirRow->addSpacing(4);
    outputDirRow->addWidget(outputDirButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(bitRateField, 0, Qt::AlignLeft);
    column->addWidget(qualityField, 0, Qt::AlignLeft);
    column->addWidget(outputModeField, 0, Qt::AlignLeft);
    column->addLayout(outputDirRow);
    column->addWidget(disablePsycho, 0, Qt::AlignLeft);
    column->addWidget(deleteWave, 0, Qt::AlignLeft);
    column->addWidget(outputPlaceField, 0, Qt::AlignLeft);
    column->addWidget(keepOptions, 0, Qt::AlignLeft);
    column->addStretch(1);

    ShowKept();
    // Connected once the kept values are in, so that only changes are kept.
    connect(keepOptions, &QCheckBox::toggled, this, &OptionsView::Keep);
    for (QMenu* menu : {bitRateMenu, qualityMenu, outputModeMenu, outputPlaceMenu}) {
        for (QAction* item : menu->actions())
            connect(item, &QAction::toggled, this, [this](bool on) {
                if (on)
                    Keep();
            });
    }
    connect(outputDirText, &QLineEdit::textChanged, this, &OptionsView::Keep);
    connect(disablePsycho, &QCheckBox::toggled, this, &OptionsView::Keep);
}

namespace {

// What a menu keeps of its marked item, in words that do not change with the language: the
// token of the item after the separator, or "" for the first.
std::string KeptItem(const QMenu* menu, const std::vector<std::string>& tokens)
{
    const int marked = OptionsView::MarkedPosition(menu);
    return marked >= 2 && marked - 2 < int(tokens.size()) ? tokens[size_t(marked - 2)] : std::string();
}

// Marks the item a menu kept; a token it does not know leaves the menu as it is.
void MarkKept(QMenu* menu, const std::vector<std::string>& tokens, const std::string& kept)
{
    const auto found = std::find(tokens.begin(), tokens.end(), kept);
    if (kept.empty() || found == tokens.end())
        return;
    menu->actions().at(2 + int(found - tokens.begin()))->setChecked(true);
}

} // namespace

std::vector<std::string> OptionsView::BitRateTokens() const
{
    std::vector<std::string> tokens;
    for (int rate : bitRates)
        tokens.push_back(std::to_string(rate));
    return tokens;
}

std::vector<std::string> OptionsView::QualityTokens() const
{
    std::vector<std::string> tokens;
    for (size_t q = 0; q < qualityAverages.size(); ++q)
        tokens.push_back("V" + std::to_string(q));
    return tokens;
}

const std::vector<std::string> OptionsView::kModeTokens = {"m", "s", "j"};

void OptionsView::ShowKept()
{
    const Settings& kept = settings.Values();
    if (!kept.keepOptions)
        return;
    keepOptions->setChecked(true);
    MarkKept(qualityMenu, QualityTokens(), kept.quality);
    // After the quality, which would otherwise start the floor again at "Default".
    MarkKept(bitRateMenu, BitRateTokens(), kept.bitRate);
    MarkKept(outputModeMenu, kModeTokens, kept.outputMode);
    SetOutputDir(kept.outputDir);
    if (kept.keepFolders)
        SetOutputPlace(OutputPlace::KeepFolders);
    disablePsycho->setChecked(kept.disablePsycho);
}

void OptionsView::Keep()
{
    const bool on = keepOptions->isChecked();
    settings.Set(&Settings::keepOptions, on);
    if (!on)
        return;
    // Never "delete": a person chooses that for each run.
    settings.Set(&Settings::bitRate, KeptItem(bitRateMenu, BitRateTokens()));
    settings.Set(&Settings::quality, KeptItem(qualityMenu, QualityTokens()));
    settings.Set(&Settings::outputMode, KeptItem(outputModeMenu, kModeTokens));
    settings.Set(&Settings::outputDir, ToPath(outputDirText->text()));
    settings.Set(&Settings::disablePsycho, disablePsycho->isChecked());
    settings.Set(&Settings::keepFolders, MarkedPosition(outputPlaceMenu) == 3);
}

void OptionsView::FollowOutputDir()
{
    // An output directory given means the MP3s go there; none means beside their sources.
    const QList<QAction*> places = outputPlaceMenu->actions();
    const int marked = MarkedPosition(outputPlaceMenu);
    if (outputDirText->text().isEmpty() && marked != 0 && !outputDirText->hasFocus())
        places.at(0)->setChecked(true);
    else if (!outputDirText->text().isEmpty() && marked == 0)
        places.at(2)->setChecked(true);
}

void OptionsView::SetOutputPlace(OutputPlace place)
{
    const QList<QAction*> places = outputPlaceMenu->actions();
    places.at(place == OutputPlace::BesideSource ? 0
              : place == OutputPlace::InFolder   ? 2
                                                 : 3)
        ->setChecked(true);
}

QString OptionsView::BitRateLabel()
{
    return tr("&Bit rate:");
}

QString OptionsView::LowestBitRateLabel()
{
    return tr("Lowest &bit rate:");
}

void OptionsView::QualityChosen()
{
    const int quality = MarkedPosition(qualityMenu);
    if (shownQuality == 0 && quality >= 2)
        bitRateMenu->actions().at(0)->setChecked(true);
    shownQuality = quality;
    const QString label = quality >= 2 ? LowestBitRateLabel() : BitRateLabel();
    bitRateField->findChild<QLabel*>()->setText(label);
    bitRateField->findChild<QPushButton*>()->setAccessibleName(Spoken(label));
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
    const int quality = MarkedPosition(qualityMenu);
    if (quality >= 2 && quality - 2 < int(qualityAverages.size()))
        options.quality = quality - 2;
    static constexpr char kModes[] = {'m', 's', 'j'};
    const int mode = MarkedPosition(outputModeMenu);
    if (mode >= 2 && mode - 2 < int(std::size(kModes)))
        options.mode = kModes[mode - 2];
    options.outputDir = ToPath(outputDirText->text());
    options.keepFolders = MarkedPosition(outputPlaceMenu) == 3;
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
