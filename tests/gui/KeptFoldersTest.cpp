// A collection encoded into an output folder that keeps its folders, with the bundled encoder and
// "delete" on: the tree is made as the run needs it, and exactly the WAVs whose MP3s are whole go.
#include "EncodeFixture.h"
#include "OpenRecorder.h"
#include "PreRunCheck.h"
#include "support/TestSupport.h"

#include <QMenu>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

using namespace encodefixture;
namespace fs = std::filesystem;

// A second of 16-bit mono silence at 8 kHz.
void WriteWav(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    const auto le = [](std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char(value >> (8 * i)));
    };
    const uint32_t data = 16000;
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    le(out, 36 + data, 4);
    out << "WAVEfmt ";
    le(out, 16, 4);
    le(out, 1, 2);     // PCM
    le(out, 1, 2);     // mono
    le(out, 8000, 4);  // rate
    le(out, 16000, 4); // bytes a second
    le(out, 2, 2);
    le(out, 16, 2);
    out << "data";
    le(out, data, 4);
    out << std::string(data, '\0');
}

class KeptFolders : public EncodeWindow {
protected:
    void KeepFolders(const std::string& out)
    {
        OptionsView* options = Find<OptionsView>(window, "Gogo options");
        options->SetOutputDir(out);
        Find<QMenu>(options, "OutputPlace")->actions().at(3)->trigger();
        ASSERT_TRUE(options->Options().keepFolders);
    }
};

TEST_F(KeptFolders, TheTreeIsMadeAndOnlyWholeMp3sCostTheirSources)
{
    app->Store().SetGogoLocation(TARNWICK_BUILD_DIR "/gogo");
    const std::string music = dir + "/Music/Artist";
    const std::string out = dir + "/card";
    fs::create_directories(out);
    for (const char* name : {"/Album A/01 Intro.wav", "/Album A/CD 2/01 Intro.wav", "/Album B/01 Intro.wav"})
        WriteWav(music + name);
    // Not sound at all: its encoder fails, and it must stay.
    std::ofstream(music + "/Album B/02 Broken.wav") << "not a sound";
    WriteWav(dir + "/Music/Loose/single.wav");
    window->List()->AddFileOrFolder(music + "/Album A");
    window->List()->AddFileOrFolder(music + "/Album B");
    window->List()->AddFileOrFolder(dir + "/Music/Loose/single.wav");
    ASSERT_EQ(window->List()->CountItems(), 5);
    KeepFolders(out);
    Find<QCheckBox>(Find<OptionsView>(window, "Gogo options"), "DeleteWave")->setChecked(true);

    OpenRecorder desktop({QStringLiteral("file")});
    Alert::AnswerNext(0); // "Show MP3s"
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd(60000));

    // The albums keep their own names; the single add sits below the folder all sources share.
    for (const char* mp3 : {"/Album A/01 Intro.mp3", "/Album A/CD 2/01 Intro.mp3", "/Album B/01 Intro.mp3",
                            "/Loose/single.mp3"})
        EXPECT_GT(fs::file_size(out + mp3), 0u) << mp3;
    EXPECT_FALSE(fs::exists(out + "/Album B/02 Broken.mp3"));
    for (const char* wav : {"/Album A/01 Intro.wav", "/Album A/CD 2/01 Intro.wav", "/Album B/01 Intro.wav"})
        EXPECT_FALSE(fs::exists(music + wav)) << wav;
    EXPECT_FALSE(fs::exists(dir + "/Music/Loose/single.wav"));
    EXPECT_TRUE(fs::exists(music + "/Album B/02 Broken.wav"));

    const std::vector<Alert::Record> summary = AlertsTitled(QStringLiteral("EncodeErrors"));
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_TRUE(summary[0].text.startsWith(QStringLiteral("Files encoded: 4, failed: 1")))
        << summary[0].text.toStdString();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].toLocalFile(), QString::fromStdString(out)) << "the whole tree is shown";
}

// A kept folder that cannot be made fails its files once: they are neither skipped nor "not started".
TEST_F(KeptFolders, AFolderThatCannotBeMadeFailsItsFilesOnce)
{
    app->Store().SetGogoLocation(TARNWICK_BUILD_DIR "/gogo");
    const std::string music = dir + "/Music";
    const std::string out = dir + "/out";
    for (const char* name : {"/Album A/01.wav", "/Album A/02.wav", "/Album B/01.wav", "/Album B/02.wav"})
        WriteWav(music + name);
    fs::create_directories(out);
    std::ofstream(out + "/Album A") << "a file where the album's folder would go";
    window->List()->AddFileOrFolder(music + "/Album A");
    window->List()->AddFileOrFolder(music + "/Album B");
    ASSERT_EQ(window->List()->CountItems(), 4);
    KeepFolders(out);

    Alert::AnswerNext(1); // OK
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd(60000));

    EXPECT_TRUE(fs::exists(out + "/Album B/01.mp3"));
    const std::vector<Alert::Record> summary = AlertsTitled(QStringLiteral("EncodeErrors"));
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_TRUE(summary[0].text.startsWith(QStringLiteral("Files encoded: 2, failed: 2, skipped: 0.")))
        << summary[0].text.toStdString();
    EXPECT_FALSE(summary[0].text.contains(QStringLiteral("Not started"))) << summary[0].text.toStdString();
}

TEST_F(KeptFolders, TheChecksBeforeTheRunFollowTheKeptNames)
{
    const std::string out = dir + "/card";
    fs::create_directories(out + "/A");
    std::ofstream(out + "/A/x.mp3") << "kept";
    for (const char* name : {"src/A/x.wav", "src/B/x.wav", "src/B/y.wav"})
        WriteWav(Entry(name));
    AddEntries({"src/A/x.wav", "src/B/x.wav"});
    KeepFolders(out);

    // One name in two folders is no collision; the MP3 already in the tree is asked about.
    Alert::AnswerNext(2); // "Cancel"
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("ExistingOutputs"));
    EXPECT_TRUE(Alert::Shown()[0].text.contains(QString::fromStdString("\n" + out + "/A/x.mp3\n")));
    EXPECT_FALSE(Encoding());

    // Flat, the two are one MP3.
    Alert::ForgetShown();
    Find<QMenu>(Find<OptionsView>(window, "Gogo options"), "OutputPlace")->actions().at(2)->trigger();
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("OutputCollision"));

    // The stand-in is told each file's own folder, made before it starts.
    Alert::ForgetShown();
    fs::remove(out + "/A/x.mp3");
    fs::remove(out + "/A");
    KeepFolders(out);
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].args, (std::vector<std::string>{"-o", out + "/A", Entry("src/A/x.wav")}));
    EXPECT_EQ(launches[1].args, (std::vector<std::string>{"-o", out + "/B", Entry("src/B/x.wav")}));
    EXPECT_TRUE(fs::is_directory(out + "/A"));
    EXPECT_TRUE(fs::is_directory(out + "/B"));
}

} // namespace

namespace {

// The place said in words follows the directory: given, the MP3s go into it; none, beside.
// A list saved and opened again keeps which entries came in with a folder, so that its albums keep
// their names below the output folder as before; opened over a list, its entries bring theirs.
TEST_F(KeptFolders, AReopenedListKeepsTheFoldersItsEntriesCameWith)
{
    const std::string music = dir + "/Music/Artist";
    for (const char* name : {"/Album A/01 Intro.wav", "/Album A/CD 2/01 Intro.wav", "/Loose/single.wav"})
        WriteWav(music + name);
    FilesList* list = window->List();
    list->AddFileOrFolder(music + "/Album A");
    list->AddFileOrFolder(music + "/Loose/single.wav");
    const AddedFolders added = list->Added();
    ASSERT_EQ(added.size(), 2u);
    ASSERT_TRUE(list->Save(dir + "/album.twl"));

    list->Clear();
    ASSERT_TRUE(list->Open(dir + "/album.twl"));
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->Added(), added);
    const OutputLayout layout(OutputPlace::KeepFolders, dir + "/card", list->Entries().Paths(),
                              list->Added());
    EXPECT_EQ(layout.KeptFolder(music + "/Album A/CD 2/01 Intro.wav"), "Album A/CD 2");

    // Added on its own, then opened over with "don't clear" on: the list's word holds for its entries.
    list->Clear();
    list->AddFile(music + "/Album A/01 Intro.wav");
    app->Store().SetDontClearOnOpen(true);
    ASSERT_TRUE(list->Open(dir + "/album.twl"));
    EXPECT_EQ(list->CountItems(), 4);
    EXPECT_EQ(list->Added(), added);
    app->Store().SetDontClearOnOpen(false);
}

TEST_F(KeptFolders, ThePlaceFollowsTheOutputDirectory)
{
    OptionsView* options = Find<OptionsView>(window, "Gogo options");
    QMenu* place = Find<QMenu>(options, "OutputPlace");
    QPushButton* shown = Find<QWidget>(options, "OutputPlaceField")->findChild<QPushButton*>();
    EXPECT_EQ(shown->text(), QStringLiteral("Beside each source file"));
    EXPECT_EQ(Find<QLineEdit>(options, "OutputDirText")->placeholderText(),
              QStringLiteral("none: beside each source"));

    options->SetOutputDir(dir);
    EXPECT_EQ(shown->text(), QStringLiteral("Into the output directory"));
    EXPECT_EQ(options->Options().outputDir, dir);
    EXPECT_FALSE(options->Options().keepFolders);

    place->actions().at(3)->trigger();
    EXPECT_EQ(shown->text(), QStringLiteral("Into the output directory, in folders"));
    EXPECT_TRUE(options->Options().keepFolders);

    place->actions().at(0)->trigger();
    EXPECT_TRUE(options->Options().outputDir.empty());
    EXPECT_TRUE(Find<QLineEdit>(options, "OutputDirText")->text().isEmpty());

    options->SetOutputDir(dir);
    options->SetOutputDir({});
    EXPECT_EQ(shown->text(), QStringLiteral("Beside each source file"));

    // Chosen with the field empty, the field is next; left empty, it is beside again.
    QLineEdit* field = Find<QLineEdit>(options, "OutputDirText");
    place->actions().at(2)->trigger();
    EXPECT_EQ(shown->text(), QStringLiteral("Into the output directory"));
    emit field->editingFinished();
    EXPECT_EQ(shown->text(), QStringLiteral("Beside each source file"));
}

} // namespace

namespace {

// A long list is checked off the window's thread: Encode! returns at once, and what the checks
// found follows; stopped, nothing follows.
TEST_F(KeptFolders, ALongListIsCheckedWhileTheWindowAnswers)
{
    const std::string list = dir + "/long.twl";
    {
        std::ofstream out(list);
        out << "# Generated by Tarnwick\n";
        for (size_t i = 0; i < 2 * PreRunCheck::kAtOnce; ++i)
            out << "0;" << dir << "/src/" << i / 100 << "/" << i << ".wav\n";
        out << "0;" << dir << "/src/0/0.wav\n"; // the first entry again
    }
    ASSERT_TRUE(window->List()->Open(list));
    window->MessageReceived(Message(MSG_ENCODE));
    EXPECT_TRUE(Alert::Shown().empty()) << "nothing is said before the checks are done";
    EXPECT_FALSE(Encoding());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Alert::Shown().empty(); }, 60000));
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("OutputCollision"));
    EXPECT_TRUE(Launches().empty());

    Alert::ForgetShown();
    window->MessageReceived(Message(MSG_ENCODE));
    auto* checks = window->findChild<PreRunCheck*>();
    ASSERT_NE(checks, nullptr);
    EXPECT_TRUE(checks->IsChecking());
    window->MessageReceived(Message(MSG_ENCODE)); // a second press while checking does nothing more
    checks->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checks->IsChecking(); }, 60000));
    QApplication::processEvents();
    EXPECT_TRUE(Alert::Shown().empty());
    EXPECT_FALSE(Encoding());
}

// The list edited while it is being copied for the checks, or checked, is checked as it is then: a
// run never starts on checks of a list that is no longer there. Here a duplicate goes.
TEST_F(KeptFolders, AListEditedWhileItIsCheckedIsCheckedAsItIsNow)
{
    qputenv("STANDIN_HOLD", "1");
    const std::string list = dir + "/long.twl";
    {
        std::ofstream out(list);
        out << "# Generated by Tarnwick\n";
        for (size_t i = 0; i < 20 * PreRunCheck::kAtOnce; ++i)
            out << "0;" << dir << "/src/" << i / 100 << "/" << i << ".wav\n";
        out << "0;" << dir << "/src/0/0.wav\n"; // the first entry again
    }
    auto* checks = window->findChild<PreRunCheck*>();
    ASSERT_NE(checks, nullptr);
    for (const bool copied : {false, true}) {
        ASSERT_TRUE(window->List()->Open(list));
        window->MessageReceived(Message(MSG_ENCODE));
        if (copied)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !checks->IsCopying(); }, 60000));
        else
            QApplication::processEvents(); // a slice of it copied
        ASSERT_TRUE(checks->IsChecking()) << "checked before the edit";
        window->List()->Select(window->List()->CountItems() - 1);
        window->List()->RemoveFiles();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Encoding() || !Alert::Shown().empty(); }, 60000));
        EXPECT_TRUE(Alert::Shown().empty()) << "checked as it was, copied " << copied;
        EXPECT_TRUE(Encoding());
        window->MessageReceived(Message(MSG_STOP_ENCODING));
        ASSERT_TRUE(WaitForRunEnd());
        Alert::ForgetShown();
    }
}

} // namespace

namespace {

// On a FAT card, names it cannot hold are said before the run starts, never changed on the quiet.
TEST_F(KeptFolders, NamesAFatCardCannotHoldStopTheRunBeforeItStarts)
{
    const std::string card = dir + "/card";
    fs::create_directories(card);
    PreRunCheck::TakeAsFat(card);
    AddEntries({"m/Vol. 2./a.wav", "m/Vol. 2./What?.wav", "m/ok/b.wav"});
    KeepFolders(card);
    window->MessageReceived(Message(MSG_ENCODE));
    PreRunCheck::TakeAsFat({});
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("UnwritableNames"));
    EXPECT_TRUE(Alert::Shown()[0].text.endsWith(QStringLiteral("\n\nVol. 2.\nWhat?.mp3")))
        << Alert::Shown()[0].text.toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(Encoding());
    EXPECT_TRUE(Launches().empty());
    EXPECT_FALSE(fs::exists(card + "/Vol. 2."));
}

} // namespace

namespace {

// The questions before a run show names as the list does: a direction control or a line break in
// a name is written out, so that "report\u202Efdp.wav" cannot pass for "reportvaw.pdf".
TEST_F(KeptFolders, TheChecksNameFilesAsTheListShowsThem)
{
    const std::string card = dir + "/card";
    fs::create_directories(card);
    const std::string spoof = "r\u202Efdp";
    const struct {
        std::vector<std::string> entries;
        bool keep, fat;
        const char* title;
        QString named;
    } cases[] = {
        {{"A/" + spoof + ".wav", "B/" + spoof + ".wav"},
         false,
         false,
         "OutputCollision",
         QStringLiteral("r\\u202Efdp.mp3:")},
        {{"m/line\nbreak/a.wav", "m/ok/b.wav"},
         true,
         true,
         "UnwritableNames",
         QStringLiteral("\n\nline\\x0Abreak")},
        {{"c/" + spoof + ".wav"}, false, false, "ExistingOutputs", QStringLiteral("/r\\u202Efdp.mp3")},
    };
    std::ofstream(card + "/" + spoof + ".mp3") << "x";
    for (const auto& c : cases) {
        window->List()->Clear();
        Alert::ForgetShown();
        if (QLatin1String(c.title) == QLatin1String("ExistingOutputs"))
            Alert::AnswerNext(2); // Cancel
        AddEntries(c.entries);
        if (c.keep)
            KeepFolders(card);
        else
            Find<OptionsView>(window, "Gogo options")->SetOutputDir(card);
        if (c.fat)
            PreRunCheck::TakeAsFat(card);
        window->MessageReceived(Message(MSG_ENCODE));
        PreRunCheck::TakeAsFat({});
        ASSERT_FALSE(Alert::Shown().empty()) << c.title;
        const Alert::Record& alert = Alert::Shown()[0];
        EXPECT_EQ(alert.title, QLatin1String(c.title));
        EXPECT_TRUE(alert.text.contains(c.named)) << alert.text.toStdString();
        EXPECT_FALSE(alert.text.contains(QChar(0x202E))) << c.title;
        QApplication::processEvents();
        EXPECT_FALSE(Encoding());
    }
}

} // namespace
