// The main window as a window: it grows, the list takes the room, its size is kept per user, the list
// has the keyboard when it opens, and "Add folder..." adds a folder's sound files.
#include "FilesView.h"
#include "ListFixture.h"
#include "core/Paths.h"
#include "core/SoundFiles.h"
#include "core/UserState.h"

#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

using Window = AppFixture;

TEST_F(Window, GrowsFromItsSmallestSizeAndTheListTakesTheRoom)
{
    TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.minimumSize(), QSize(441, 301));
    EXPECT_EQ(window.size(), QSize(441, 301));

    QWidget* list = window.List();
    auto* encode = Find<QPushButton>(&window, "EncodeButton");
    auto* add = Find<QPushButton>(&window, "AddFiles");
    const QRect listBefore = list->geometry();
    const QSize encodeBefore = encode->size();
    const QSize addBefore = add->size();
    window.resize(741, 701);
    // The list grows by all the window grew; the buttons stay as they were, the row at the bottom.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->width() != listBefore.width(); }, 60000))
        << "laid out anew";
    DeliverPostedEvents();
    EXPECT_EQ(list->width(), listBefore.width() + 300);
    EXPECT_EQ(list->height(), listBefore.height() + 400);
    EXPECT_EQ(encode->size(), encodeBefore);
    EXPECT_EQ(add->size(), addBefore);
    EXPECT_GT(add->mapTo(&window, QPoint()).y(), list->mapTo(&window, QPoint(0, list->height())).y());

    // Smaller than its smallest size it does not go.
    window.resize(200, 100);
    EXPECT_EQ(window.size(), QSize(441, 301));
}

TEST_F(Window, TheSizeIsKeptForTheNextStart)
{
    TarnwickApp* app = TarnwickApp::Instance();
    {
        TarnwickWindow window(app->Store(), ThePlatform());
        window.show();
        window.resize(700, 520);
        ASSERT_TRUE(window.close());
        QCoreApplication::removePostedEvents(app, MessageEvent::EventType());
    }
    EXPECT_EQ(SavedWindowSize(), std::make_pair(700, 520));
    TarnwickWindow again(app->Store(), ThePlatform());
    EXPECT_EQ(again.size(), QSize(700, 520));

    // One kept at a bigger font, or by hand, is never smaller than the window's smallest.
    SaveWindowSize(300, 600);
    TarnwickWindow narrow(app->Store(), ThePlatform());
    EXPECT_EQ(narrow.size(), QSize(441, 600));
}

TEST_F(Window, TheListHasTheKeyboardWhenTheWindowOpens)
{
    TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), window.List());
}

class AddFolder : public ListFixture {
protected:
    void Choose(const std::string& folder)
    {
        FilePanel::AnswerNext({{folder}, {}, {}});
        window->MessageReceived(Message(MSG_ADD_FOLDER));
        Process();
    }
};

// A folder an earlier run wrote MP3s into beside their sources: they, and what is listed already,
// are left out, and the user hears how many.
TEST_F(AddFolder, LeavesOutTheMp3sOfOtherFilesAndWhatIsListedAndSaysHowMany)
{
    Write("music/one.flac");
    Write("music/one.mp3"); // made from one.flac
    Write("music/two.WAV");
    Write("music/two.mp3");    // made from two.WAV
    Write("music/bought.mp3"); // a source of its own
    Write("music/sub/three.ogg");
    Write("music/sub/three.mp3");
    Fill({TraversedPath(dir + "/music/two.WAV")});

    Choose(dir + "/music");
    const std::string music = TraversedPath(dir + "/music");
    EXPECT_EQ(Items(), (Entries{music + "/two.WAV", music + "/bought.mp3", music + "/one.flac",
                                music + "/sub/three.ogg"}));
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("FilesLeftOut"));
    EXPECT_EQ(Alert::Shown()[0].text,
              QStringLiteral("From %1: added 3, left out 4 (files already in the list, and MP3s that other "
                             "sound files there would make).")
                  .arg(QString::fromStdString(dir + "/music")));

    // Again: everything is listed already.
    Alert::ForgetShown();
    Choose(dir + "/music");
    EXPECT_EQ(Items().size(), 4u);
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_TRUE(Alert::Shown()[0].text.contains(QStringLiteral(": added 0, left out 7 ")))
        << Alert::Shown()[0].text.toStdString();
}

TEST_F(AddFolder, AddsTheSoundFilesBelowAFolderInNameOrderAsADropDoes)
{
    Write("music/Take 10.wav");
    Write("music/take 9.flac");
    Write("music/cover.jpg");
    Write("music/.hidden.wav");
    Write("music/Disc 2/a.wav");
    fs::create_directory(dir + "/silent");
    Fill({"/m/kept.wav"});

    Choose(dir + "/music");
    Entries expected = {"/m/kept.wav"};
    for (const std::string& file : SoundFilesIn(dir + "/music"))
        expected.push_back(file);
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_TRUE(Find<QPushButton>(window, "EncodeButton")->isEnabled());
    EXPECT_TRUE(Alert::Shown().empty());

    // A folder without a sound file says so, and changes nothing.
    Choose(dir + "/silent");
    EXPECT_EQ(Items(), expected);
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("NoSoundFiles"));
    EXPECT_TRUE(Alert::Shown()[0].text.contains(QString::fromStdString(dir + "/silent")));

    // The button sits just left of "Add...", in its row.
    auto* folder = Find<QPushButton>(view, "AddFolder");
    auto* add = Find<QPushButton>(view, "AddFiles");
    EXPECT_EQ(folder->text(), QStringLiteral("Add f&older..."));
    EXPECT_EQ(folder->y(), add->y());
    EXPECT_EQ(folder->geometry().right() + 5, add->x());
}

} // namespace
