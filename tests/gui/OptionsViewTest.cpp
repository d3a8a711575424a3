// The Gogo options tab: its menus, fields and the option string they give.
#include "OptionsView.h"
#include "AppFixture.h"
#include "Controls.h"
#include "FilePanel.h"
#include "MainWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "core/SettingsStore.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

// Searches the whole tree below the field and returns the first push button found, or null if
// there is none. The tests use the result unchecked, so a field must contain its button.
QPushButton* FieldButton(QWidget* field)
{
    return field->findChild<QPushButton*>();
}

// Returns the checked actions in menu order. Comparing the result with a one-item vector proves
// two things at once: that item is marked, and no other is.
std::vector<QAction*> Marked(QMenu* menu)
{
    std::vector<QAction*> marked;
    for (QAction* action : menu->actions()) {
        if (action->isChecked())
            marked.push_back(action);
    }
    return marked;
}

// Gives each test a window of its own, registered as the application's main window. Tests drive
// the real controls and read the outcome back as an option string, so the wiring between menu,
// field and string is covered together.
class OptionsTab : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        window = new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
        TarnwickApp::Instance()->SetMainWindow(window);
        view = Find<OptionsView>(window, "Gogo options");
    }
    // Deletes whatever window the member holds at the end, so a test that replaces the window must
    // store the new one there. The application's pointer is cleared too, so no deleted window
    // stays registered after the test.
    void TearDown() override
    {
        delete window;
        TarnwickApp::Instance()->SetMainWindow(nullptr);
        AppFixture::TearDown();
    }

    // Built afresh from the view's present state at each call. Each element ends in a space, as in
    // "-b 128 ", which is why the expected strings do too.
    std::string Options() const { return OptionString(view->Options()); }

    // The tab's controls, found by their view names.
    QMenu* BitRateMenu() const { return Find<QMenu>(view, "BitRate"); }
    QMenu* OutputModeMenu() const { return Find<QMenu>(view, "OutputMode"); }
    QWidget* BitRateField() const { return Find<QWidget>(view, "BitRateField"); }
    QWidget* OutputModeField() const { return Find<QWidget>(view, "OutputModeField"); }
    QMenu* QualityMenu() const { return Find<QMenu>(view, "Quality"); }
    QWidget* QualityField() const { return Find<QWidget>(view, "QualityField"); }
    QPushButton* OutputDirButton() const { return Find<QPushButton>(view, "OutputDirButton"); }
    QCheckBox* DisablePsycho() const { return Find<QCheckBox>(view, "DisablePsycho"); }
    QCheckBox* DeleteWave() const { return Find<QCheckBox>(view, "DeleteWave"); }
    QLineEdit* OutputDirText() const { return Find<QLineEdit>(view, "OutputDirText"); }
    // The directory panel, once the view has made it.
    FilePanel* OutputDirPanel() const { return view->findChild<FilePanel*>(); }

    TarnwickWindow* window = nullptr;
    // Belongs to the window and dies with it; after the window is replaced it must be looked up
    // again.
    OptionsView* view = nullptr;
};

TEST_F(OptionsTab, StartsAtTheDefaultsAndGivesNoOptions)
{
    EXPECT_EQ(FieldButton(BitRateField())->text(), QStringLiteral("Default"));
    EXPECT_EQ(FieldButton(OutputModeField())->text(), QStringLiteral("Default"));
    EXPECT_EQ(FieldButton(QualityField())->text(), QStringLiteral("Constant bit rate"));
    // The quality menu is left out here because its first item reads "Constant bit rate", not
    // "Default".
    for (QMenu* menu : {BitRateMenu(), OutputModeMenu()})
        EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Default"));
    for (QMenu* menu : {BitRateMenu(), OutputModeMenu(), QualityMenu()}) {
        // Stops the test before the index below would read from an empty vector.
        ASSERT_EQ(Marked(menu).size(), 1u);
        EXPECT_EQ(Marked(menu)[0], menu->actions().at(0));
        EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    }
    EXPECT_EQ(OutputDirText()->text(), QString());
    EXPECT_FALSE(DisablePsycho()->isChecked());
    EXPECT_FALSE(DeleteWave()->isChecked());
    EXPECT_EQ(Options(), "");

    ASSERT_TRUE(BitRateMenu() && OutputModeMenu());
    EXPECT_EQ(Spoken(view->findChild<QLabel*>(QStringLiteral("OutputDirLabel"))->text()),
              QStringLiteral("Output directory:"));
    EXPECT_EQ(Spoken(DisablePsycho()->text()), QStringLiteral("Disable psycho-acoustic"));
    EXPECT_EQ(Spoken(DeleteWave()->text()), QStringLiteral("Delete wave file after encoding"));
    EXPECT_EQ(Spoken(OutputDirButton()->text()), QStringLiteral("Browse..."));
}

TEST_F(OptionsTab, EachBitRateItemGivesTheRateItShows)
{
    const QList<QAction*> items = BitRateMenu()->actions();
    // "Default", a separator and 14 rates, so rate i sits at index 2 + i. Other tests count on
    // this: index 10 is 128 kbps and index 12 is 192 kbps.
    ASSERT_EQ(items.size(), 16);
    const int expected[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    for (int i = 0; i < 14; ++i) {
        QAction* item = items.at(2 + i);
        EXPECT_EQ(item->text(), QStringLiteral("%1 kbps").arg(expected[i]));
        // The items are triggered one after another without a reset, so each pass also shows that
        // the new rate replaces the last one in the mark, the field and the string.
        item->trigger();
        EXPECT_EQ(Marked(BitRateMenu()), std::vector<QAction*>{item});
        EXPECT_EQ(FieldButton(BitRateField())->text(), item->text());
        EXPECT_EQ(Options(), "-b " + std::to_string(expected[i]) + " ");
    }
    // Marking "Default" again drops the element; marking it twice keeps it marked.
    items.at(0)->trigger();
    // A checkable action on its own would switch off at a second trigger and leave the menu with
    // nothing marked.
    items.at(0)->trigger();
    EXPECT_EQ(Marked(BitRateMenu()), std::vector<QAction*>{items.at(0)});
    EXPECT_EQ(FieldButton(BitRateField())->text(), QStringLiteral("Default"));
    EXPECT_EQ(Options(), "");
}

TEST_F(OptionsTab, EachOutputModeGivesItsLetter)
{
    const QList<QAction*> items = OutputModeMenu()->actions();
    // "Default", a separator and three modes; index 4, used by other tests, is "Joint stereo".
    ASSERT_EQ(items.size(), 5);
    const std::pair<QString, std::string> modes[] = {{QStringLiteral("Monoaural"), "-m m "},
                                                     {QStringLiteral("Stereo"), "-m s "},
                                                     {QStringLiteral("Joint stereo"), "-m j "}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items.at(2 + i)->text(), modes[i].first);
        items.at(2 + i)->trigger();
        EXPECT_EQ(FieldButton(OutputModeField())->text(), modes[i].first);
        EXPECT_EQ(Options(), modes[i].second);
    }
    items.at(0)->trigger();
    EXPECT_EQ(Options(), "");
}

TEST_F(OptionsTab, AVariableQualityAddsItsNumberAndMakesTheBitRateTheLowest)
{
    QPushButton* bitRateButton = FieldButton(BitRateField());
    QPushButton* qualityButton = FieldButton(QualityField());
    // Fetched once and read again after each change: the same label widget has its text changed.
    QLabel* bitRateLabel = BitRateField()->findChild<QLabel*>();
    EXPECT_EQ(qualityButton->text(), QStringLiteral("Constant bit rate"));
    EXPECT_EQ(qualityButton->accessibleName(), QStringLiteral("Quality:"));
    EXPECT_EQ(bitRateButton->accessibleName(), QStringLiteral("Bit rate:"));

    const QList<QAction*> items = QualityMenu()->actions();
    // The constant rate, a separator and ten qualities, so quality q sits at index 2 + q and index
    // 4 is V2.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("Constant bit rate"));
    EXPECT_TRUE(items.at(1)->isSeparator());
    // The menu shows each quality's usual average beside it; the field shows the quality alone,
    // and a screen reader hears both.
    const std::pair<int, const char*> shown[] = {
        {0, "Variable, V0 (best)"}, {2, "Variable, V2"}, {5, "Variable, V5"}, {9, "Variable, V9 (smallest)"}};
    // Indexed by the quality number, not by the position in the list above: V5 takes averages[5],
    // 130, and its item must read "Variable, V5", a tab, then "≈ 130 kbps".
    const int averages[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
    for (const auto& [q, label] : shown) {
        QAction* item = items.at(2 + q);
        const QString average = QStringLiteral("\u2248 %1 kbps").arg(averages[q]);
        // Qt draws the part of a menu text after a tab in a column of its own, where shortcuts
        // usually stand.
        EXPECT_EQ(item->text(), QString::fromUtf8(label) + QLatin1Char('\t') + average);
        item->trigger();
        EXPECT_EQ(Marked(QualityMenu()), std::vector<QAction*>{item});
        EXPECT_EQ(qualityButton->text(), QString::fromUtf8(label));
        EXPECT_EQ(qualityButton->accessibleDescription(),
                  QString::fromUtf8(label) + QStringLiteral(", ") + average);
        // No "-b" appears, as the bit rate is still at "Default".
        EXPECT_EQ(Options(), "-v " + std::to_string(q) + " ");
    }

    // The bit rate then reads as the lowest, on screen and to a screen reader, and its element
    // comes first.
    EXPECT_EQ(Spoken(bitRateLabel->text()), QStringLiteral("Lowest bit rate:"));
    EXPECT_EQ(bitRateButton->accessibleName(), QStringLiteral("Lowest bit rate:"));
    // The quality is V9 from the loop at this point, so 128 is chosen as a floor and survives the
    // step to V2 below. The mode is set before the quality, yet "-v" comes out before "-m": the
    // string's order is fixed, not that of the clicks.
    BitRateMenu()->actions().at(10)->trigger();
    OutputModeMenu()->actions().at(4)->trigger();
    items.at(4)->trigger();
    EXPECT_EQ(Options(), "-b 128 -v 2 -m j ");

    // Back to a constant rate: the string and the label are as before.
    items.at(0)->trigger();
    // Going back to a constant rate drops only "-v"; the 128 stays and is now the rate itself.
    EXPECT_EQ(Options(), "-b 128 -m j ");
    EXPECT_EQ(Spoken(bitRateLabel->text()), QStringLiteral("Bit rate:"));
    EXPECT_EQ(bitRateButton->accessibleName(), QStringLiteral("Bit rate:"));
}

// What happens to the rate depends on the quality before the change. From constant to V2, the 192
// is dropped; from V2 to V0, the 128 stays.
TEST_F(OptionsTab, AVariableQualityAfterAConstantRateStartsFromNoFloor)
{
    BitRateMenu()->actions().at(12)->trigger(); // 192 kbps
    QualityMenu()->actions().at(4)->trigger();  // V2
    EXPECT_EQ(FieldButton(BitRateField())->text(), QStringLiteral("Default"));
    EXPECT_EQ(Options(), "-v 2 ");
    // A floor chosen for a variable quality stays when another variable one is chosen.
    BitRateMenu()->actions().at(10)->trigger();
    QualityMenu()->actions().at(2)->trigger();
    EXPECT_EQ(Options(), "-b 128 -v 0 ");
}

TEST_F(OptionsTab, KeptOptionsComeBackAtTheNextStartButNeverDelete)
{
    // This test's own folder, not the one the application started with.
    SettingsStore& store = TarnwickApp::Instance()->Store();
    store.Read();
    // The test writes the store further down, so it must stop here if the store still points at
    // another folder.
    ASSERT_EQ(store.UserFolder(), dir + "/config/tarnwick");
    QCheckBox* keep = Find<QCheckBox>(view, "KeepOptions");
    EXPECT_FALSE(keep->isChecked());
    BitRateMenu()->actions().at(12)->trigger();
    EXPECT_FALSE(store.KeepOptions());
    EXPECT_EQ(store.Values().bitRate, "") << "nothing is kept while the box is off";

    keep->click();
    // The quality has to come before the bit rate. The other way round, leaving the constant rate
    // would set the rate back to "Default", and "-b 192" would be missing below.
    QualityMenu()->actions().at(4)->trigger();
    BitRateMenu()->actions().at(12)->trigger();
    OutputModeMenu()->actions().at(4)->trigger();
    // The space and the non-ASCII letters make the stored value prove its encoding, and the option
    // string its quoting.
    OutputDirText()->setText(QStringLiteral("/music/mp3 ünï"));
    DisablePsycho()->click();
    DeleteWave()->click();
    Find<QMenu>(view, "OutputPlace")->actions().at(3)->trigger(); // keeping the sources' folders
    // Taken while "Delete wave file" is ticked, so it ends in "-delete ".
    const std::string chosen = Options();
    ASSERT_TRUE(store.Write());
    // Reading back after the write makes the next window start from what reached the disk.
    store.Read();

    // The next start: a new window on what was stored.
    delete window;
    window = new TarnwickWindow(store, ThePlatform());
    TarnwickApp::Instance()->SetMainWindow(window);
    // The old view went with the old window.
    view = Find<OptionsView>(window, "Gogo options");
    EXPECT_TRUE(Find<QCheckBox>(view, "KeepOptions")->isChecked());
    EXPECT_FALSE(DeleteWave()->isChecked());
    // "-delete " is the last element, so adding it to the new string must give the old one
    // exactly; nothing else may be lost.
    EXPECT_EQ(Options() + "-delete ", chosen);
    EXPECT_EQ(Options(), "-b 192 -v 2 -m j -o \"/music/mp3 ünï\" -nopsy ");
    EXPECT_TRUE(view->Options().keepFolders);

    // Off again: the next start shows the defaults.
    Find<QCheckBox>(view, "KeepOptions")->click();
    ASSERT_TRUE(store.Write());
    store.Read();
    delete window;
    window = new TarnwickWindow(store, ThePlatform());
    TarnwickApp::Instance()->SetMainWindow(window);
    view = Find<OptionsView>(window, "Gogo options");
    EXPECT_EQ(Options(), "");
}

TEST_F(OptionsTab, AllControlsTogetherGiveTheWorkedExample)
{
    BitRateMenu()->actions().at(10)->trigger();
    OutputModeMenu()->actions().at(4)->trigger();
    // Typed key by key, so the text passes through the field's handling of input, which setText
    // does not exercise in the same way.
    QTest::keyClicks(OutputDirText(), QStringLiteral("/boot/home/mp3"));
    DeleteWave()->click();
    EXPECT_EQ(Options(), "-b 128 -m j -o /boot/home/mp3 -delete ");
    DisablePsycho()->click();
    DeleteWave()->click();
    OutputDirText()->setText(QStringLiteral(" "));
    // A single space counts as a directory name: it is kept and quoted, while the path without a
    // space above stands bare.
    EXPECT_EQ(Options(), "-b 128 -m j -o \" \" -nopsy ");
}

TEST_F(OptionsTab, TheDirectoryFieldTakesAtMost1024BytesTyped)
{
    QLineEdit* text = OutputDirText();
    text->insert(QString(1023, QLatin1Char('a')));
    // The limit counts encoded bytes, not characters: 1023 + 2 = 1025 is over, so the letter is
    // refused whole, while the "b" that follows makes exactly 1024 and fits.
    text->insert(QStringLiteral("\u00e9")); // two bytes: one too many
    EXPECT_EQ(text->text().size(), 1023);
    text->insert(QStringLiteral("b"));
    EXPECT_EQ(QFile::encodeName(text->text()).size(), 1024);
    QTest::keyClick(text, Qt::Key_C);
    EXPECT_EQ(QFile::encodeName(text->text()).size(), 1024);

    // A longer directory chosen in the panel is kept whole: it may be shortened, not lengthened.
    const std::string chosen = "/" + std::string(2000, 'd');
    // 2001 bytes, well over the limit for typing.
    view->SetOutputDir(chosen);
    EXPECT_EQ(view->Options().outputDir, chosen);
    // Moves the cursor to the end without selecting. With a selection, the key would replace text
    // instead of lengthening it.
    text->end(false);
    QTest::keyClick(text, Qt::Key_X);
    EXPECT_EQ(view->Options().outputDir, chosen);
    QTest::keyClick(text, Qt::Key_Backspace);
    // 2000 bytes is still over the limit, yet the edit is accepted because it shortens the text.
    EXPECT_EQ(view->Options().outputDir, chosen.substr(0, chosen.size() - 1));
}

// A screen reader hears the field's name, its folder and what it is for; the placeholder ("none")
// is no description of a field that holds a folder.
TEST_F(OptionsTab, TheDirectoryFieldIsDescribedAlikeEmptyOrFull)
{
    // Qt owns this interface, so the test does not delete it. It is fetched once, and each query
    // in the loop reads the field as it then is.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(OutputDirText());
    ASSERT_NE(field, nullptr);
    const QString described =
        QStringLiteral("The folder the MP3s are written to; left empty, each goes beside its source");
    for (const QString& folder : {QString(), QStringLiteral("/music/mp3")}) {
        OutputDirText()->setText(folder);
        EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Output directory:"))
            << folder.toStdString();
        EXPECT_EQ(field->text(QAccessible::Value), folder);
        EXPECT_EQ(field->text(QAccessible::Description), described) << folder.toStdString();
    }
}

TEST_F(OptionsTab, BrowseChoosesADirectoryThroughLinksAndReplacesTheText)
{
    // The space in the name makes the directory come out quoted in the option string at the end.
    const std::string target = dir + "/music out";
    std::filesystem::create_directories(target);
    const std::string link = dir + "/link";
    std::filesystem::create_directory_symlink(target, link);
    OutputDirText()->setText(QStringLiteral("/old/text/that/is/longer"));

    // The answer must be queued before the click, so that the panel finds it when it is shown.
    FilePanel::AnswerNext({{link}, {}, {}});
    OutputDirButton()->click();
    // The panel does not exist until the view makes it, so the pointer is tested before it is
    // used. The minute is only an upper bound; the wait ends as soon as the condition holds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return OutputDirPanel() && OutputDirPanel()->TimesShown() == 1; }, 60000));
    // The field is expected to hold the link's target, not the link that was chosen. The choice
    // may arrive after the panel is shown, hence a second wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return OutputDirText()->text() == QString::fromStdString(target); }, 60000));

    FilePanel* panel = OutputDirPanel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Select output directory"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Select"));

    // A choice without a directory changes nothing.
    Message empty(MSG_OUTPUT_DIR_CHOSEN);
    TarnwickApp::Instance()->MessageReceived(empty);
    EXPECT_EQ(OutputDirText()->text(), QString::fromStdString(target));
    EXPECT_EQ(Options(), "-o \"" + target + "\" ");
}

TEST_F(OptionsTab, ControlsArePlacedByTheFrameRules)
{
    // The positions mean something only once the tab is the current page of a window on screen and
    // has been laid out.
    Find<TabView>(window, "TabView")->setCurrentIndex(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The last pixel column, to match QRect::right(), which is left + width - 1.
    const int w = view->width() - 1;
    // Rows 5 below the last pixel of the one above; at this font every field starts at 117.
    EXPECT_EQ(BitRateField()->pos(), QPoint(0, 0));
    // QRect::bottom() is the last row inside the field: one 24 high at y 0 ends at 23, so the next
    // starts at 28, with four empty rows between.
    EXPECT_EQ(QualityField()->pos(), QPoint(0, BitRateField()->geometry().bottom() + 5));
    EXPECT_EQ(OutputModeField()->pos(), QPoint(0, QualityField()->geometry().bottom() + 5));
    EXPECT_EQ(FieldButton(BitRateField())->x(), 117);
    EXPECT_EQ(FieldButton(QualityField())->x(), 117);
    EXPECT_EQ(FieldButton(OutputModeField())->x(), 117);
    const int m = OutputModeField()->geometry().bottom();
    const QRect text = OutputDirText()->geometry();
    const QRect button = OutputDirButton()->geometry();
    // The text and the button share a row but may differ in height. The higher top edge is held to
    // the spacing here, and the lower bottom edge sets the next row below.
    EXPECT_EQ(std::min(text.top(), button.top()), m + 5);
    EXPECT_EQ(text.left(), 117);
    EXPECT_EQ(button.left(), text.right() + 5);
    EXPECT_EQ(button.right(), w);
    EXPECT_EQ(button.size(), OutputDirButton()->sizeHint());
    const int t = std::max(text.bottom(), button.bottom());
    EXPECT_EQ(DisablePsycho()->pos(), QPoint(0, t + 5));
    EXPECT_EQ(DeleteWave()->pos(), QPoint(0, DisablePsycho()->geometry().bottom() + 5));
    // The bit rate's longer label for a variable quality fits where the field already starts.
    QualityMenu()->actions().at(4)->trigger();
    // Lets pending layout events run, so that the label is measured with its new text.
    QApplication::processEvents();
    QLabel* bitRateLabel = BitRateField()->findChild<QLabel*>();
    EXPECT_EQ(Spoken(bitRateLabel->text()), QStringLiteral("Lowest bit rate:"));
    EXPECT_GE(bitRateLabel->width(), bitRateLabel->sizeHint().width());
    EXPECT_EQ(FieldButton(BitRateField())->x(), 117);
    // Nothing is cut off by the tab's edges.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Children that are windows, such as popup menus and dialogs, are placed in screen
        // coordinates, so their geometry cannot be compared with the tab's rectangle.
        if (!child->isWindow()) {
            EXPECT_TRUE(view->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
}

} // namespace
