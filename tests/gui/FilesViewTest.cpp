// The Files tab: where its controls lie, what its buttons send, the "Add files" panel, and the
// files handed to the running program.
#include "Controls.h"
#include "ListFixture.h"
#include "Tarnwick.h"
#include "core/ListFile.h"
#include "support/TestSupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

using FilesViewTest = ListFixture;

// Expected positions are worked out from the view's own size and from neighbouring buttons, so the
// checks hold whatever width the font gives the labels.
TEST_F(FilesViewTest, ControlsLieWhereTheFrameRulesPutThem)
{
    EXPECT_EQ(Spoken(Find<TabView>(window, "TabView")->tabText(0)), QStringLiteral("Files"));
    EXPECT_EQ(view->objectName(), QStringLiteral("Files"));
    // QRect's right() and bottom() name the last pixel inside, not the one after it: a view 400
    // wide ends at column 399.
    const int right = view->width() - 1;
    const int bottom = view->height() - 1;
    const struct {
        const char* name;
        QPushButton* button;
        QString label;
        bool enabled;
    } buttons[] = {
        {"RemoveFiles", RemoveButton(), QStringLiteral("Remove"), false},
        {"AddFiles", AddButton(), QStringLiteral("Add..."), true},
        {"MoveUp", MoveUpButton(), QStringLiteral("Move up"), false},
        {"MoveDown", MoveDownButton(), QStringLiteral("Move down"), false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(Spoken(b.button->text()), b.label);
        // At exactly its size hint a button is neither stretched nor squeezed by the layout; the
        // shared bottom edge then makes the four a row.
        EXPECT_EQ(b.button->size(), b.button->sizeHint());
        EXPECT_EQ(b.button->geometry().bottom(), bottom);
        EXPECT_EQ(b.button->isEnabled(), b.enabled);
    }
    // A row at the bottom: "Move up" and "Move down" at the left, "Add..." and "Remove" at the right,
    // each 5 right of the last pixel of the one before.
    EXPECT_EQ(RemoveButton()->geometry().right(), right);
    // Since right() is still inside the button, 5 more leaves four free columns: after a button
    // ending at 99 the next starts at 104.
    EXPECT_EQ(RemoveButton()->x(), AddButton()->geometry().right() + 5);
    EXPECT_EQ(MoveUpButton()->x(), 0);
    EXPECT_EQ(MoveDownButton()->x(), MoveUpButton()->geometry().right() + 5);

    // The frame covers the tab down to 5 above the button row; the list fills it inside a 2-pixel
    // border.
    QWidget* scroll = view->findChild<QWidget*>(QStringLiteral("FilesScroll"));
    ASSERT_NE(scroll, nullptr);
    const int rowTop = RemoveButton()->y();
    // A QRect made from two points includes both. With the button row at 200 the frame's last row
    // is 195, which leaves rows 196 to 199 free.
    EXPECT_EQ(scroll->geometry(), QRect(QPoint(0, 0), QPoint(right, rowTop - 5)));
    EXPECT_EQ(view->findChild<FilesList*>(QStringLiteral("FilesList")), list);
    EXPECT_EQ(list->parentWidget(), scroll);
    // These are the frame's coordinates, which match the view's because the frame starts at (0,
    // 0). With the row at 200 the list ends at 193, and rows 194 and 195 are the border.
    EXPECT_EQ(list->geometry(), QRect(QPoint(2, 2), QPoint(right - 2, rowTop - 7)));
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// A main window that records what reaches its dispatch instead of acting on it.
class ListeningWindow : public TarnwickWindow {
public:
    ListeningWindow() : TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform()) {}
    std::vector<uint32_t> received;
    // The base class is not called, so no command takes effect: the entries and the selection stay
    // as they are, and with them the enabled buttons, from one click to the next.
    void MessageReceived(const Message& message) override { received.push_back(message.what); }
};

TEST_F(FilesViewTest, ButtonsSendTheirCommandsToTheMainWindow)
{
    ListeningWindow listening;
    // Searched from `listening`, because the fixture's own window has a view of the same name.
    FilesView* tab = Find<FilesView>(&listening, "Files");
    for (const char* path : {"/m/a", "/m/b", "/m/c"})
        tab->List()->AddFile(path);
    // Index 1 of three has a neighbour on both sides, so both "Move up" and "Move down" can be
    // pressed.
    tab->List()->Select(1);
    const std::pair<QPushButton*, uint32_t> buttons[] = {
        {Find<QPushButton>(tab, "RemoveFiles"), MSG_REMOVE_FILES},
        {Find<QPushButton>(tab, "AddFiles"), MSG_ADD_FILES},
        {Find<QPushButton>(tab, "MoveUp"), MSG_MOVE_UP},
        {Find<QPushButton>(tab, "MoveDown"), MSG_MOVE_DOWN}};
    for (const auto& [button, code] : buttons) {
        listening.received.clear();
        // click() does nothing on a disabled button, so a wrong state is reported here and not as
        // a missing command.
        ASSERT_TRUE(button->isEnabled());
        button->click();
        Process();
        // Comparing the whole record also catches a command sent twice or a second one sent along
        // with it.
        EXPECT_EQ(listening.received, std::vector<uint32_t>{code}) << button->objectName().toStdString();
    }
}

// The parameter is the DontCloseOnAdd setting for the first round. The second round runs with the
// opposite value, so the two instances cover the switch in both directions.
class AddPanel : public ListFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(AddPanel, AddsEachBatchAndStaysOpenOnlyWhenAsked)
{
    const bool stayOpen = GetParam();
    // Has to be set before the message that opens the panel, as the text of the reject button is
    // expected to follow it.
    app->Store().SetDontCloseOnAdd(stayOpen);
    const std::string one = Write("sounds/one.wav");
    const std::string two = Write("sounds/two.wav");
    const std::string three = Write("sounds/three.wav");
    fs::create_symlink(three, dir + "/sounds/link.wav");

    // Handed straight to the handler, without the button or the message queue, so the panel must
    // be up as soon as the call returns.
    window->MessageReceived(Message(MSG_ADD_FILES));
    FilePanel* panel = AddFilesPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Add files"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Add"));
    EXPECT_EQ(panel->labelText(QFileDialog::Reject),
              stayOpen ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // Sound files first, then everything.
    const QStringList filters = panel->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Sound files ("))) << filters[0].toStdString();
    for (const char* pattern : {"*.wav", "*.flac", "*.aiff"})
        EXPECT_TRUE(filters[0].contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(filters[1], QStringLiteral("All files (*)"));
    EXPECT_EQ(panel->selectedNameFilter(), filters[0]);

    // "buttonBox" and "fileNameEdit" are the names Qt gives the parts of its own file dialog; a
    // native dialog would not have them.
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    // Types names into the panel and accepts it. An ASSERT that fails in here leaves only the
    // lambda, and the test goes on after the call.
    auto choose = [&](const QString& names) {
        // The names typed below are bare, so the panel must stand in the folder they belong to.
        panel->setDirectory(QString::fromStdString(dir + "/sounds"));
        QLineEdit* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(names);
        // The accept button is the standard Open button under another label, so it is found by its
        // role and not by its text.
        QPushButton* add = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->text(), QStringLiteral("Add"));
        // What "Add" does; the button itself waits for the panel's folder to be listed.
        static_cast<QDialog*>(panel)->accept();
        Process();
    };
    choose(QStringLiteral("\"one.wav\" \"two.wav\""));
    EXPECT_EQ(Items(), (Entries{one, two}));
    EXPECT_EQ(panel->isVisible(), stayOpen);
    EXPECT_TRUE(Find<QPushButton>(window, "EncodeButton")->isEnabled());

    // The same panel again, with the setting read afresh; a link adds its target.
    app->Store().SetDontCloseOnAdd(!stayOpen);
    window->MessageReceived(Message(MSG_ADD_FILES));
    EXPECT_EQ(AddFilesPanel(), panel);
    EXPECT_EQ(panel->labelText(QFileDialog::Reject),
              stayOpen ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    choose(QStringLiteral("\"link.wav\""));
    // The last entry is the path of three.wav, although link.wav was chosen; the first batch stays
    // in front of it.
    EXPECT_EQ(Items(), (Entries{one, two, three}));
    EXPECT_EQ(panel->isVisible(), !stayOpen);
    // With `stayOpen` false the panel is still up here and this click closes it. With `stayOpen`
    // true it closed after the second batch and must merely stay closed.
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(Alert::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(FilesView, AddPanel, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "DontCloseOnAdd" : "CloseOnAdd"; });

class HandedOverFiles : public ListFixture {
protected:
    // A saved list, typed as the program types it.
    std::string SavedList(const std::string& name, const Entries& entries)
    {
        const std::string path = dir + "/" + name;
        // A failed save is reported but does not stop the test; the path is returned either way.
        EXPECT_EQ(SaveListFile(ThePlatform(), path, entries), ListSaveResult::Saved);
        return path;
    }

    // Posts the files to the application, not to the window, as one batch. Process() runs before
    // the return, so callers can check the list straight away.
    void Hand(const Entries& refs)
    {
        Message message(B_REFS_RECEIVED);
        message.refs = refs;
        PostMessage(app, message);
        Process();
    }
};

TEST_F(HandedOverFiles, AListInABatchIsOpenedAndEndsIt)
{
    const std::string first = Write("first.wav");
    const std::string last = Write("last.wav");
    const std::string saved = SavedList("saved.twl", {"/in/list.wav"});
    for (bool dontClear : {false, true}) {
        SCOPED_TRACE(dontClear);
        app->Store().SetDontClearOnOpen(dontClear);
        // Starting empty, the list holds only first.wav when the saved list is reached.
        list->Clear();
        // Leaves another tab in front, so that index 0 afterwards shows that the handover itself
        // brought the Files tab forward.
        Find<TabView>(window, "TabView")->setCurrentIndex(2);
        // The list that replaces the added file asks first: "Discard".
        if (!dontClear)
            Alert::AnswerNext(1);
        Hand({first, saved, last});
        // last.wav is in neither result: what follows a list in the batch is dropped. first.wav
        // survives only when opening does not clear.
        const Entries expected = dontClear ? Entries{first, "/in/list.wav"} : Entries{"/in/list.wav"};
        EXPECT_EQ(Items(), expected);
        EXPECT_EQ(Find<TabView>(window, "TabView")->currentIndex(), 0);
    }
}

TEST_F(HandedOverFiles, OnlyTheExactListTypeOpensAFile)
{
    // The content is a proper list, so in the two cases that use it only the name and the type
    // attribute can keep the file from being opened.
    const std::string listText = std::string(kListHeader) + "0;/in/list.wav\n";
    const std::string lost = Write("lost.lst", listText); // a list without its attribute
    const std::string otherCase = Write("case.lst", listText);
    // The length 20 counts the text without its closing zero byte.
    setxattr(otherCase.c_str(), "user.mime_type", "text/x-tarnwick-list", 20, 0);
    const std::string second = Write("folder/Take 10.wav");
    // Expected before "Take 10.wav": letter case is ignored and numbers compare by value. Plain
    // byte order would put "Take 10" first, both for its capital and because '1' comes before '9'.
    const std::string first = Write("folder/take 9.flac");
    // Not a sound file, so it must be missing from what the folder adds.
    Write("folder/cover.jpg");
    fs::create_directory(dir + "/silent");
    const std::string saved = SavedList("saved.twl", {"/in/list.wav"});
    fs::create_symlink(saved, dir + "/to-list");
    const std::string sound = Write("sound.wav");
    fs::create_symlink(sound, dir + "/to-sound");

    const struct {
        const char* what;
        std::string ref;
        Entries expected;
    } cases[] = {
        {"list without its type", lost, {"/m/kept", lost}},
        {"type in other letter case", otherCase, {"/m/kept", otherCase}},
        {"folder", dir + "/folder", {"/m/kept", first, second}},
        {"folder without sounds", dir + "/silent", {"/m/kept"}},
        {"link to a list", dir + "/to-list", {"/in/list.wav"}},
        {"link to a sound", dir + "/to-sound", {"/m/kept", sound}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This entry tells the two outcomes apart: it stays when the file is added and goes when a
        // list is opened.
        Fill({"/m/kept"});
        Alert::AnswerNext(1); // "Discard", when asked before a list replaces the entry
        Hand({c.ref});
        EXPECT_EQ(Items(), c.expected);
        // Only the link to a list replaces the entry, so in the other cases the answer is queued
        // but not called for; interception is switched on again before the next case.
        Alert::Intercept(true);
    }
}

// A list written by hand, with no type anywhere, is known by its name and its first line.
TEST_F(HandedOverFiles, AnUntypedTwlFileIsKnownByItsNameAndFirstLine)
{
    const struct {
        const char* name;
        // A std::string can hold zero bytes. The RIFF sample gives its length, 16, because a plain
        // C string would end after the fifth byte.
        std::string text;
        bool opens;
    } cases[] = {
        {"header.twl", std::string(kListHeader) + "0;/in/list.wav\n", true},
        {"other-header.TWL", "# my own list\n0;/in/list.wav\n", true},
        {"entries-only.twl", "0;/in/list.wav\n", true},
        {"bom.twl", "\xEF\xBB\xBF# Generated by Tarnwick 1.2\r\n0;/in/list.wav\r\n", true},
        {"sound.twl", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), false},
        {"bare-path.twl", "/in/list.wav\n", false},
        {"header.lst", std::string(kListHeader) + "0;/in/list.wav\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.text);
        // Starting empty, the list afterwards shows only what this one file gave.
        list->Clear();
        Hand({path});
        if (!c.opens) {
            // A file not taken for a list is added like a sound, under its own path.
            EXPECT_EQ(Items(), Entries{path});
            continue;
        }
        // Lines end at the line feed alone, so a carriage return before it stays part of the path:
        // "0;/in/list.wav\r\n" gives "/in/list.wav\r".
        const std::string entry =
            std::string("/in/list.wav") + (c.text.find('\r') != std::string::npos ? "\r" : "");
        EXPECT_EQ(Items(), Entries{entry});
        // An opened list also becomes the window's current one, which shows as its file name in
        // the title.
        EXPECT_EQ(window->windowTitle(),
                  QStringLiteral("Tarnwick 1.2 \u2013 ") + QString::fromLatin1(c.name));
    }
}

} // namespace
