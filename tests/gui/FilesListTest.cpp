// The Files list: its button rules, list files saved and opened through the main window, and
// files dropped onto it with real drag-and-drop events.
#include "ListFixture.h"
#include "Tarnwick.h"
#include "core/ListFile.h"
#include "support/ListText.h"
#include "support/TestSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

using FilesListTest = ListFixture;

// Acts on the list as a user would, through messages, keys, clicks and drop events, and compares
// the entries, the selected rows and the button states with what each case expects. Several tests
// are tables whose loop fills the list afresh, performs one action and checks everything, so a
// case doesn't build on the entries of the one before. Letters() keeps such tables short: it turns
// each character into a path, so "ab" stands for /m/a and /m/b, and an empty string for an empty
// list. Saving and opening go through real files in the test's folder, and alerts are recorded and
// answered by the test.
Entries Letters(const std::string& letters)
{
    Entries entries;
    for (char letter : letters)
        entries.push_back(std::string("/m/") + letter);
    return entries;
}

// The rows pin down the button rules. Remove needs at least one selected entry. Move up and Move
// down need exactly one, with a neighbour on that side: in "abc" row 0 can only go down, row 2
// only up, and two selected rows go nowhere. Encode! needs only an entry in the list, selected or
// not.
TEST_F(FilesListTest, ButtonsFollowTheSelectionAndTheEditsKeepThemInStep)
{
    enum Action { None, Up, Down, Remove, Clear, Add, InsertFirst };
    const struct {
        // Filled with __LINE__ in each row, so a failure names the row of the table it came from.
        int line;
        std::string before;
        std::vector<int> selected;
        Action action;
        std::string after;
        std::vector<int> selectedAfter;
        // Whether each button is expected to be enabled after the action.
        bool remove, up, down, encode;
    } cases[] = {
        {__LINE__, "a", {0}, None, "a", {0}, true, false, false, true},
        {__LINE__, "abc", {}, None, "abc", {}, false, false, false, true},
        {__LINE__, "abc", {0}, None, "abc", {0}, true, false, true, true},
        {__LINE__, "abc", {1}, None, "abc", {1}, true, true, true, true},
        {__LINE__, "abc", {2}, None, "abc", {2}, true, true, false, true},
        {__LINE__, "abc", {0, 2}, None, "abc", {0, 2}, true, false, false, true},
        {__LINE__, "abc", {1}, Up, "bac", {0}, true, false, true, true},
        {__LINE__, "abc", {0}, Up, "abc", {0}, true, false, true, true},
        {__LINE__, "abc", {1}, Down, "acb", {2}, true, true, false, true},
        {__LINE__, "abc", {2}, Down, "abc", {2}, true, true, false, true},
        {__LINE__, "abc", {0, 1}, Up, "abc", {0, 1}, true, false, false, true},
        {__LINE__, "abc", {1, 2}, Down, "abc", {1, 2}, true, false, false, true},
        // What takes the first removed entry's place is selected next; after the last, the last.
        {__LINE__, "abcde", {0, 2, 4}, Remove, "bd", {0}, true, false, true, true},
        {__LINE__, "abcd", {1, 2}, Remove, "ad", {1}, true, true, false, true},
        {__LINE__, "abc", {1}, Remove, "ac", {1}, true, true, false, true},
        {__LINE__, "abc", {2}, Remove, "ab", {1}, true, true, false, true},
        {__LINE__, "ab", {0, 1}, Remove, "", {}, false, false, false, false},
        {__LINE__, "ab", {}, Remove, "ab", {}, false, false, false, true},
        {__LINE__, "", {}, Remove, "", {}, false, false, false, false},
        {__LINE__, "", {}, Clear, "", {}, false, false, false, false},
        {__LINE__, "abc", {1}, Clear, "", {}, false, false, false, false},
        {__LINE__, "ab", {1}, Add, "abz", {1}, true, true, true, true},
        {__LINE__, "ab", {0}, InsertFirst, "zab", {1}, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Fill(Letters(c.before));
        // An empty list still shows that Remove and New switch Encode! off.
        Find<QPushButton>(window, "EncodeButton")->setEnabled(true);
        Select(c.selected);
        switch (c.action) {
        case None:
            break;
        case Up:
            window->MessageReceived(Message(MSG_MOVE_UP));
            break;
        case Down:
            window->MessageReceived(Message(MSG_MOVE_DOWN));
            break;
        case Remove:
            window->MessageReceived(Message(MSG_REMOVE_FILES));
            break;
        // The answer is prepared only when a question will come. For an empty list it would stay
        // unused and answer a question in some later case.
        case Clear:
            // Unsaved entries are dropped only when the user says so.
            if (list->CountItems() > 0)
                Alert::AnswerNext(1);
            window->MessageReceived(Message(MSG_NEW_LIST));
            break;
        case Add:
            list->AddFile("/m/z");
            break;
        case InsertFirst:
            EXPECT_TRUE(list->AddItem("/m/z", 0));
            break;
        }
        EXPECT_EQ(Items(), Letters(c.after));
        // The selection follows entries, not row numbers: with "a" selected in "ab", inserting z
        // first moves the selection to row 1. After a removal it goes to what moved up: "abcd"
        // without rows 1 and 2 is "ad", with row 1, d, selected.
        EXPECT_EQ(SelectedRows(), c.selectedAfter);
        EXPECT_EQ(list->CountSelected(), int(c.selectedAfter.size()));
        EXPECT_EQ(RemoveButton()->isEnabled(), c.remove);
        EXPECT_EQ(MoveUpButton()->isEnabled(), c.up);
        EXPECT_EQ(MoveDownButton()->isEnabled(), c.down);
        EXPECT_EQ(Find<QPushButton>(window, "EncodeButton")->isEnabled(), c.encode);
    }

    // An insertion outside the list adds nothing and touches no button.
    Fill(Letters("ab"));
    // Switched off by hand although the list has entries, so an AddItem() that fails but still
    // updates the button would be noticed.
    Find<QPushButton>(window, "EncodeButton")->setEnabled(false);
    // With two entries, 3 lies beyond even the place after the last one, and -1 before the first.
    EXPECT_FALSE(list->AddItem("/m/z", 3));
    EXPECT_FALSE(list->AddItem("/m/z", -1));
    EXPECT_EQ(Items(), Letters("ab"));
    EXPECT_FALSE(Find<QPushButton>(window, "EncodeButton")->isEnabled());
}

// Each press selects what took the removed entry's place, so the next press needs no new
// selection. From row 1 of "abcd" b, c and d go in turn; then nothing follows, the last entry left
// is selected, and a goes too.
TEST_F(FilesListTest, DeleteThenDeleteGoesOnRemovingFromThere)
{
    window->show();
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so setFocus() below depends on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    Fill(Letters("abcd"));
    Select({1});
    list->setFocus();
    for (const char* after : {"acd", "ad", "a", ""}) {
        QTest::keyClick(list, Qt::Key_Delete);
        // Waited for, not read at once, so a removal that is carried out through a posted message
        // is seen as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Items() == Letters(after); }, 60000)) << after;
    }
}

TEST_F(FilesListTest, ClicksSelectEntriesAndMovesRepeat)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Fill(Letters("abcd"));
    // Lets the view lay out its rows before their positions are used for clicks.
    Process();
    // Clicks the middle of a row. A view receives its mouse events through its viewport, so the
    // click goes there and not to the list itself.
    auto click = [this](int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->ItemFrame(row).center());
    };
    click(3);
    EXPECT_TRUE(RemoveButton()->isEnabled());
    EXPECT_TRUE(MoveUpButton()->isEnabled());
    EXPECT_FALSE(MoveDownButton()->isEnabled());

    // Pressing Move up again keeps moving the same entry, until it is first.
    for (int i = 0; i < 3; ++i)
        MoveUpButton()->click();
    // The three clicks take d from row 3 to row 0: "abdc", "adbc", "dabc". A click on a disabled
    // button does nothing, so the button must also stay enabled until d has arrived.
    Process();
    EXPECT_EQ(Items(), Letters("dabc"));
    EXPECT_FALSE(MoveUpButton()->isEnabled());
    EXPECT_TRUE(MoveDownButton()->isEnabled());

    // Adds row 2, b, to the selected d in row 0. Removing both leaves a and c.
    click(2, Qt::ControlModifier);
    EXPECT_EQ(list->CountSelected(), 2);
    EXPECT_FALSE(MoveUpButton()->isEnabled());
    EXPECT_FALSE(MoveDownButton()->isEnabled());
    RemoveButton()->click();
    Process();
    EXPECT_EQ(Items(), Letters("ac"));
}

// Paths that a careless format would break: blanks, quotes, the separator, a leading "#" in a
// name, text that is not ASCII, bytes that are no UTF-8 at all, and an empty path.
const Entries kAwkward = {"/music/with space.wav",
                          "/music/\"quoted\" 'too'.wav",
                          "/music/semi;colon;.wav",
                          "/music/#hash.wav",
                          "/music/\xc3\x9c"
                          "ber \xe2\x99\xaa.wav",
                          "/music/\xff\xfe.wav",
                          "/music/" + std::string(3000, 'l') + ".wav",
                          ""};

// The parameter is the "don't clear on open" setting: true adds an opened list to the entries
// already there, false replaces them.
class SaveOpenRoundTrip : public ListFixture, public ::testing::WithParamInterface<bool> {};

// Saves the awkward paths, puts one other entry in their place and opens the file twice. The other
// entry and the second opening show whether the list was kept or replaced.
TEST_P(SaveOpenRoundTrip, GivesBackEveryPathByteForByte)
{
    const bool dontClear = GetParam();
    Fill(kAwkward);
    Message save(MSG_SAVE_LIST_CHOSEN);
    save.directory = dir;
    save.name = "awkward list.twl";
    window->MessageReceived(save);
    const std::string file = dir + "/awkward list.twl";
    EXPECT_EQ(ThePlatform().FileType(file), LIST_MIME_TYPE);

    app->Store().SetDontClearOnOpen(dontClear);
    Fill({"/music/already.wav"});
    // Leaves the Files tab, so the check for index 0 shows that opening a list brings it back to
    // the front.
    Find<TabView>(window, "TabView")->setCurrentIndex(2);
    Message open(MSG_OPEN_LIST_CHOSEN);
    open.refs = {file};
    // Replacing the unsaved entry asks first: "Discard".
    if (!dontClear)
        Alert::AnswerNext(1);
    window->MessageReceived(open);
    EXPECT_EQ(Find<TabView>(window, "TabView")->currentIndex(), 0);

    Entries expected = kAwkward;
    if (dontClear)
        expected.insert(expected.begin(), "/music/already.wav");
    EXPECT_EQ(Items(), expected);
    EXPECT_TRUE(Find<QPushButton>(window, "EncodeButton")->isEnabled());

    // Opening the same file again doubles the entries only when the list is kept.
    window->MessageReceived(open);
    if (dontClear)
        expected.insert(expected.end(), kAwkward.begin(), kAwkward.end());
    // Replacing still gives the 8 awkward paths. Appending gives 1 + 8 + 8 = 17 entries, in the
    // order they were added.
    EXPECT_EQ(Items(), expected);
    // Replacing asks once, for the unsaved entry. The second opening finds a list that came
    // unchanged from a file, so it must not ask again.
    EXPECT_EQ(Alert::Shown().size(), dontClear ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(FilesList, SaveOpenRoundTrip, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Appending" : "Replacing"; });

TEST_F(FilesListTest, OpeningAListWithoutEntriesEmptiesTheListAndSwitchesEncodeOff)
{
    Fill(Letters("ab"));
    // With row 1 of two selected, Remove and Move up are enabled, so the checks at the end see
    // them being switched off.
    Select({1});
    Find<TabView>(window, "TabView")->setCurrentIndex(1);
    // The header alone is a valid list with no entries, so this opening succeeds and is not
    // reported as an error.
    list->Open(Write("empty.twl", std::string(kListHeader)));
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Find<TabView>(window, "TabView")->currentIndex(), 0);
    EXPECT_FALSE(Find<QPushButton>(window, "EncodeButton")->isEnabled());
    EXPECT_FALSE(RemoveButton()->isEnabled());
    EXPECT_FALSE(MoveUpButton()->isEnabled());
}

// Lowers this process's file size limit for its lifetime, as a full disk would stop writes.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered: a write past the limit raises SIGXFSZ,
    // which by default ends the process. When it is ignored, the write fails with an error that
    // the program can report.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges couldn't raise it again.
        rlimit small = {bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undone in the reverse order, so the small limit is never in force while the signal has its
    // default effect.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }

private:
    rlimit saved = {};
    sighandler_t previous = SIG_DFL;
};

// Each action must fail with exactly one alert and leave the entries, the tab and the old list
// file as they were.
TEST_F(FilesListTest, FailuresShowTheirAlertAndChangeNothing)
{
    const QString openError =
        QStringLiteral("Can't open input file. Please make sure you have access to the file.");
    const QString saveOpenError =
        QStringLiteral("Can't create or open output file. Please check that the file isn't on a read-only "
                       "disk, or the file you want to overwrite isn't used by other applications.");
    const QString saveWriteError = QStringLiteral("Can't write to output file. Disk full?");
    const std::string oldList = std::string(kListHeader) + "0;/old.wav\n";
    // Saved, an entry takes 63 bytes: "0;", 60 for the path and the line break. The 200 entries
    // need 12600 bytes, far more than the 1024 allowed in the full disk case.
    const Entries many(200, "/music/a path long enough to need more than a few blocks.wav");
    const struct {
        const char* what;
        std::function<void()> action;
        QString title;
        QString text;
    } cases[] = {
        {"open a missing file", [&] { list->Open(dir + "/missing.twl"); }, QStringLiteral("OpenOpenError"),
         openError},
        {"open a folder", [&] { list->Open(dir); }, QStringLiteral("OpenOpenError"), openError},
        {"save into a missing folder", [&] { list->Save(dir + "/none/list.twl"); },
         QStringLiteral("SaveOpenError"), saveOpenError},
        {"save through a link to nothing",
         [&] {
             // The link's target doesn't exist. The save must fail and not create gone.twl through
             // the link, which is checked after each case.
             fs::create_symlink(dir + "/gone.twl", dir + "/dangling.twl");
             list->Save(dir + "/dangling.twl");
         },
         QStringLiteral("SaveOpenError"), saveOpenError},
        {"save onto a full disk",
         [&] {
             // The limit holds for the whole process, so it lives only as long as this one save.
             FileSizeLimit limit(1024);
             list->Save(dir + "/old.twl");
         },
         QStringLiteral("SaveWriteError"), saveWriteError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so damage done by one case can't show up as a failure of the
        // next.
        Write("old.twl", oldList);
        Fill(many);
        // Away from the Files tab, so a failed opening that still switched to it would be seen.
        Find<TabView>(window, "TabView")->setCurrentIndex(1);
        Alert::ForgetShown();
        c.action();
        ASSERT_EQ(Alert::Shown().size(), 1u);
        EXPECT_EQ(Alert::Shown()[0].title, c.title);
        EXPECT_EQ(Alert::Shown()[0].text, c.text);
        EXPECT_EQ(Alert::Shown()[0].buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(Alert::Shown()[0].kind, Alert::Stop);
        EXPECT_EQ(Items(), many);
        EXPECT_EQ(Find<TabView>(window, "TabView")->currentIndex(), 1);
        // Matters most for the full disk: the save failed partway, yet the old list must still be
        // complete.
        EXPECT_EQ(Read(dir + "/old.twl"), oldList);
        EXPECT_FALSE(fs::exists(dir + "/none"));
        EXPECT_FALSE(fs::exists(dir + "/gone.twl"));
    }
    // Nothing but what the cases made: no temporary file anywhere.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // The two .twl names come from the cases, and the four others are already part of the test's
    // folder. A temporary file left by the failed save would be one name too many.
    EXPECT_EQ(names, (std::vector<std::string>{"bin", "config", "dangling.twl", "data", "dirs", "old.twl"}));
}

// A path with a line break would read back as two entries, the second one a file the user never
// added: the save is refused, naming the entry, and the old list stays whole.
TEST_F(FilesListTest, ASaveThatCannotHoldAnEntryNamesItAndKeepsTheOldList)
{
    const std::string oldList = std::string(kListHeader) + "0;/old.wav\n";
    const std::string path = Write("old.twl", oldList);
    // Written as it stands, the last entry would read back as /music/song and /music/precious.wav.
    const Entries entries = {"/music/a.wav", "report\u202Efdp.wav", "/music/song\n0;/music/precious.wav"};
    Fill(entries);
    list->Save(path);
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("SaveEntryError"));
    EXPECT_EQ(Alert::Shown()[0].kind, Alert::Stop);
    const QString text = Alert::Shown()[0].text;
    // The line break and U+202E, which reverses the direction of the text after it, are spelled
    // out as escapes. Each entry so keeps to one line and is shown in its real order.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nreport\\u202Efdp.wav\n/music/song\\n0;/music/precious.wav")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("/music/a.wav")));
    EXPECT_EQ(Read(path), oldList);
    EXPECT_EQ(Items(), entries);
}

TEST_F(FilesListTest, SavingIntoALinkedFolderWritesIntoItsTarget)
{
    fs::create_directory(dir + "/real");
    fs::create_directory_symlink(dir + "/real", dir + "/linked");
    Fill(Letters("ab"));
    Message save(MSG_SAVE_LIST_CHOSEN);
    save.directory = dir + "/linked";
    save.name = "list.twl";
    window->MessageReceived(save);
    EXPECT_EQ(Read(dir + "/real/list.twl"), ListFileText(Letters("ab")));
    // The link itself must survive and not be replaced by a folder of the same name.
    EXPECT_TRUE(fs::is_symlink(dir + "/linked"));

    // A panel message without its fields does nothing.
    Message bare(MSG_SAVE_LIST_CHOSEN);
    // This message has a folder but no name, and the one after it has no file to open.
    bare.directory = dir;
    window->MessageReceived(bare);
    window->MessageReceived(Message(MSG_OPEN_LIST_CHOSEN));
    EXPECT_EQ(Items(), Letters("ab"));
    EXPECT_TRUE(Alert::Shown().empty());
}

// What the sender of a drag would learn: whether the list accepted it on entering and on the drop,
// and the action it settled on.
struct DropResult {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag that enters the list, moves over it and is let go, as the desktop delivers it.
DropResult Drop(FilesList* list, const QMimeData& data,
                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    // A view receives drag events through its viewport, as it does mouse events.
    QWidget* target = list->viewport();
    const QPoint at = target->rect().center();
    DropResult result;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    // The move and the drop are sent even if the entering was refused, so "dropped" is the list's
    // own answer to the drop and doesn't merely follow from "entered".
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

TEST_F(FilesListTest, DroppedFilesBecomeEntriesWithLinksFollowed)
{
    const std::string sound = Write("sounds/one.wav");
    const std::string other = Write("sounds/two words.wav");
    fs::create_symlink(sound, dir + "/link.wav");
    // Made in the order b, a but expected as a, b: a folder's files come sorted by name. notes.txt
    // beside them is no sound file and must be left out.
    const std::string inFolderB = Write("folder/b.wav");
    const std::string inFolderA = Write("folder/a.wav");
    Write("folder/notes.txt");
    const std::string typedList = Write("typed.twl", std::string(kListHeader) + "0;/inside.wav\n");
    // Marked as a list so that the case can tell the two outcomes apart: dropping it must add
    // typed.twl itself, not open it and add /inside.wav.
    ThePlatform().SetFileType(typedList, LIST_MIME_TYPE);
    // Turns paths into file URLs, as a file manager offers them, and adds the extra addresses
    // unchanged.
    auto urls = [](const Entries& paths, const QStringList& extra = {}) {
        QList<QUrl> all;
        for (const std::string& path : paths)
            all.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        for (const QString& url : extra)
            all.push_back(QUrl(url));
        return all;
    };

    const struct {
        const char* what;
        QList<QUrl> urls;
        QString text;
        Entries expected;
    } cases[] = {
        {"two files", urls({sound, other}), {}, {sound, other}},
        {"a link", urls({dir + "/link.wav"}), {}, {sound}},
        {"the same file twice", urls({sound, sound}), {}, {sound, sound}},
        {"a folder gives its sound files", urls({dir + "/folder"}), {}, {inFolderA, inFolderB}},
        {"a list file is an entry", urls({typedList}), {}, {typedList}},
        {"a web address beside a file",
         urls({other}, {QStringLiteral("https://example.org/x.wav")}),
         {},
         {other}},
        {"text", {}, QString::fromStdString(sound), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An entry that is already there shows that a drop adds to the end and replaces nothing.
        Fill({"/m/before"});
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        // The text case carries a sound file's path as plain text and no URLs. It must be refused
        // even though the path is valid.
        if (!c.text.isEmpty())
            data.setText(c.text);
        const DropResult result = Drop(list, data);
        Entries expected = c.expected;
        expected.insert(expected.begin(), "/m/before");
        EXPECT_EQ(Items(), expected);
        const bool files = !c.expected.empty();
        EXPECT_EQ(result.entered, files);
        EXPECT_EQ(result.dropped, files);
        // The sender must never take it for a move and delete the original.
        if (files) {
            EXPECT_EQ(result.action, Qt::CopyAction);
        }
    }

    // A drag that can only move is refused.
    Fill({});
    QMimeData moveOnly;
    moveOnly.setUrls(urls({sound}));
    EXPECT_FALSE(Drop(list, moveOnly, Qt::MoveAction).dropped);
    EXPECT_TRUE(Items().empty());
    // The same data offered as a link is accepted, since adding an entry leaves the original where
    // it is. The single entry checked next comes from this drop alone.
    EXPECT_EQ(Drop(list, moveOnly, Qt::LinkAction).action, Qt::LinkAction);
    EXPECT_EQ(Items(), Entries{sound});
    EXPECT_TRUE(Find<QPushButton>(window, "EncodeButton")->isEnabled());
}

} // namespace
