// What the window asks before a run and tells after it: MP3s already there that the run would
// replace, the encoder's warnings on the entries it encoded, and every box titled in words.
#include "EncodeFixture.h"

#include "FilePanel.h"
#include "OptionsView.h"
#include "core/Immutable.h"
#include "core/Translations.h"

#include <QLocale>
#include <QMessageBox>
#include <QProcess>

namespace {

using namespace encodefixture;

// One list is run three times, once per answer, and each run is judged by which encoders it
// started and which boxes it showed. Only a.wav has an MP3 in its way, so the question must name
// a.mp3 and leave out b.mp3.
TEST_F(EncodeWindow, AnExistingMp3IsReplacedOnlyWhenTheUserSaysSo)
{
    const struct {
        const char* name;
        int answer; // Replace, Skip these files, Cancel
        std::vector<std::string> encoded;
        bool reported;
    } cases[] = {
        {"replace", 0, {"a.wav", "b.wav"}, false},
        {"skip", 1, {"b.wav"}, true},
        {"cancel", 2, {}, false},
    };
    // The entries are added once and serve all three cases, so a case must not leave the list
    // changed for the next one.
    AddEntries({"a.wav", "b.wav"});
    // Not an MP3 this run wrote: the stand-in writes none.
    std::ofstream(Entry("a.mp3")) << "the only copy of something";
    for (const auto& c : cases) {
        // Boxes and launches pile up over runs. Without clearing both, the "skip" case would count
        // two ExistingOutputs boxes and still find the launches of "replace".
        Alert::ForgetShown();
        std::filesystem::remove(log.Path());
        // The answer has to be waiting before the run starts, because the question comes up while
        // the run is being prepared. It is the button's index: 1 picks "Skip these files".
        Alert::AnswerNext(c.answer);
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_TRUE(WaitForRunEnd()) << c.name;
        const std::vector<Alert::Record> asked = AlertsTitled(QStringLiteral("ExistingOutputs"));
        ASSERT_EQ(asked.size(), 1u) << c.name;
        EXPECT_TRUE(asked[0].text.contains(QString::fromStdString(Entry("a.mp3")))) << c.name;
        EXPECT_FALSE(asked[0].text.contains(QString::fromStdString(Entry("b.mp3")))) << c.name;
        std::vector<std::string> encoded;
        // The sound file is the last argument of each launch, so the collected names show what was
        // encoded and in which order: a.wav, b.wav for "replace", b.wav alone for "skip".
        for (const Launch& launch : Launches())
            encoded.push_back(std::filesystem::path(launch.args.back()).filename().string());
        EXPECT_EQ(encoded, c.encoded) << c.name;
        // Every run ends with its summary; only a skipped file's entry is named in it.
        const std::vector<Alert::Record> reports = AlertsTitled(QStringLiteral("EncodeNotes"));
        // A cancelled run encodes nothing and gives no summary, hence 0 there and 1 otherwise. The
        // assertion also guards the reads of reports[0] below.
        ASSERT_EQ(reports.size(), c.encoded.empty() ? 0u : 1u) << c.name;
        if (!c.reported && !reports.empty()) {
            EXPECT_FALSE(reports[0].text.contains(QString::fromStdString(Entry("a.wav")))) << c.name;
        }
        // A skipped file leaves two traces: its path in the summary and a mark on entry 0, which
        // is a.wav.
        if (c.reported) {
            EXPECT_TRUE(reports[0].text.contains(QString::fromStdString(Entry("a.wav")))) << c.name;
            EXPECT_TRUE(window->List()->IsMarked(0));
        }
        // Skipping or cancelling is the user's choice and not a failure, so the summary must not
        // come under the error name.
        EXPECT_TRUE(AlertsTitled(QStringLiteral("EncodeErrors")).empty()) << c.name;
    }
}

// An MP3 in the list, encoded beside itself, would be its own output: it is named before the run
// and skipped, never offered to be replaced; with an output folder it is encoded.
TEST_F(EncodeWindow, AnMp3ThatWouldBeItsOwnOutputIsNamedAndSkipped)
{
    // A real MP3, from a second of silence: the encoder's name rule reads the file's format.
    {
        std::ofstream wav(Entry("silence.wav"), std::ios::binary);
        const auto put = [&wav](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.put(char((value >> (8 * i)) & 0xff));
        };
        const uint32_t data = 44100 * 2;
        wav << "RIFF";
        put(36 + data, 4);
        wav << "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(44100 * 2, 4), put(2, 2), put(16, 2);
        wav << "data";
        put(data, 4);
        wav << std::string(data, '\0');
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral(GOGO_PATH), {QStringLiteral("-o"), QString::fromStdString(dir),
                                                            QString::fromStdString(Entry("silence.wav"))}),
              0);
    std::filesystem::rename(Entry("silence.mp3"), Entry("bought.mp3"));
    const std::string bought = ReadFile(Entry("bought.mp3"));
    std::ofstream(Entry("a.wav")) << "a sound file";
    AddEntries({"bought.mp3", "a.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Alert::Record> named = AlertsTitled(QStringLiteral("Mp3IsSource"));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(named[0].text.contains(QString::fromStdString(Entry("bought.mp3"))));
    EXPECT_FALSE(named[0].text.contains(QString::fromStdString(Entry("a.wav"))));
    EXPECT_TRUE(AlertsTitled(QStringLiteral("ExistingOutputs")).empty()) << "never offered to replace";
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].args.back(), Entry("a.wav"));
    EXPECT_EQ(ReadFile(Entry("bought.mp3")), bought);

    // "Cancel" there starts nothing.
    Alert::ForgetShown();
    std::filesystem::remove(log.Path());
    Alert::AnswerNext(1);
    window->MessageReceived(Message(MSG_ENCODE));
    EXPECT_FALSE(Encoding());
    EXPECT_TRUE(Launches().empty());

    // Into an output folder it is a source like any other.
    Alert::ForgetShown();
    Find<OptionsView>(window, "Gogo options")->SetOutputDir(dir + "/mp3");
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(AlertsTitled(QStringLiteral("Mp3IsSource")).empty());
    EXPECT_EQ(Launches().size(), 2u);
}

// A missing output folder is made when the run starts; one that cannot be written to, or made,
// stops the run before any file is tried, with one alert.
TEST_F(EncodeWindow, TheOutputFolderIsMadeOrRefusedBeforeTheRun)
{
    std::ofstream(Entry("one.wav")) << "a sound file";
    std::ofstream(Entry("two.wav")) << "a sound file";
    std::filesystem::create_directory(dir + "/locked");
    const std::function<void()> unlock = MakeImmutable(dir + "/locked");
    if (!unlock)
        GTEST_SKIP() << "no immutable folders here";
    // Unlocked whatever the test comes to, or its folder could not be removed.
    const std::unique_ptr<void, std::function<void(void*)>> unlocked(this, [&](void*) { unlock(); });
    const struct {
        std::string folder;
        bool runs;
    } cases[] = {
        {dir + "/locked", false},
        {dir + "/locked/mp3", false},
        {Entry("one.wav") + "/mp3", false},
        {dir + "/new/mp3", true},
    };
    AddEntries({"one.wav", "two.wav"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Alert::ForgetShown();
        Find<OptionsView>(window, "Gogo options")->SetOutputDir(c.folder);
        window->MessageReceived(Message(MSG_ENCODE));
        if (!c.runs) {
            EXPECT_FALSE(Encoding());
            ASSERT_EQ(Alert::Shown().size(), 1u);
            EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("OutputFolder"));
            EXPECT_TRUE(Alert::Shown()[0].text.contains(QString::fromStdString(c.folder)));
            EXPECT_TRUE(Launches().empty());
            continue;
        }
        EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << "made as the run starts";
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(Launches().size(), 2u);
        EXPECT_TRUE(AlertsTitled(QStringLiteral("OutputFolder")).empty());
    }
}

// The alerts that name a folder or a program write its direction characters out, as the list does,
// so that a name cannot reorder the sentence around it.
TEST_F(EncodeWindow, AlertsNameFoldersWithTheirDirectionCharactersWrittenOut)
{
    const std::string spoof = dir + "/r\u202Efdp";
    const QString shown = QString::fromStdString(dir) + QStringLiteral("/r\\u202Efdp");
    std::ofstream(Entry("one.wav")) << "a sound file";
    AddEntries({"one.wav"});
    const struct {
        const char* title;
        std::function<void()> act;
    } cases[] = {
        {"EncodeFailed",
         [&] {
             app->Store().SetGogoLocation(spoof);
             window->MessageReceived(Message(MSG_ENCODE));
             app->Store().SetGogoLocation(kStandIn);
         }},
        {"OutputFolder",
         [&] {
             std::ofstream(spoof) << "not a folder";
             Find<OptionsView>(window, "Gogo options")->SetOutputDir(spoof);
             window->MessageReceived(Message(MSG_ENCODE));
             Find<OptionsView>(window, "Gogo options")->SetOutputDir({});
             std::filesystem::remove(spoof);
         }},
        {"NoSoundFiles",
         [&] {
             std::filesystem::create_directory(spoof);
             FilePanel::AnswerNext({{spoof}, {}, {}});
             window->MessageReceived(Message(MSG_ADD_FOLDER));
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& c : cases) {
        Alert::ForgetShown();
        c.act();
        ASSERT_EQ(Alert::Shown().size(), 1u) << c.title;
        EXPECT_EQ(Alert::Shown()[0].title, QLatin1StringView(c.title));
        EXPECT_TRUE(Alert::Shown()[0].text.contains(shown)) << Alert::Shown()[0].text.toStdString();
        EXPECT_FALSE(Alert::Shown()[0].text.contains(QChar(0x202E))) << c.title;
    }
}

TEST_F(EncodeWindow, AFileEncodedWithWarningsShowsThemOnItsEntryAndInTheReport)
{
    AddEntries({"warn.wav", "one.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    // The entry's note keeps both warnings, one to a line, in the order given here.
    const QString warnings =
        QStringLiteral("warning: 320 kbit/s is not possible at 22050 Hz; using 160 kbit/s\n"
                       "warning: TITLE: cut to 250 characters");
    EXPECT_EQ(window->List()->ItemNote(0), warnings);
    // An entry that was encoded without a warning stays unmarked even when its neighbour has one.
    EXPECT_FALSE(window->List()->IsMarked(1));
    const std::vector<Alert::Record> reports = AlertsTitled(QStringLiteral("EncodeNotes"));
    ASSERT_EQ(reports.size(), 1u);
    // Warnings leave the run a success: the box is EncodeNotes of kind Info, not EncodeErrors.
    EXPECT_EQ(reports[0].kind, Alert::Info);
    // This is the second of the two warnings, still led by the file's name, so the report has to
    // carry more than the first line of the note.
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("warn.wav: warning: TITLE: cut to 250 characters")));
}

TEST_F(EncodeWindow, EveryBoxIsTitledInWordsAndKeepsItsNameForScripts)
{
    // The name picks the title. The last row is a name without a title of its own, which falls
    // back to the program's name in both languages.
    const struct {
        const char* name;
        const char* english;
        const char* german;
    } cases[] = {
        {"EncodeErrors", "Encoding errors", "Fehler beim Kodieren"},
        {"OutputCollision", "Files that would overwrite each other",
         "Dateien, die einander überschreiben würden"},
        {"ExistingOutputs", "MP3 files that already exist", "MP3-Dateien, die schon existieren"},
        {"EncodeFailed", "Gogo not found", "Gogo nicht gefunden"},
        {"LaunchFailed", "Gogo could not be started", "Gogo konnte nicht gestartet werden"},
        {"AboutDialog", "About Tarnwick", "Über Tarnwick"},
        {"MimeInstalled", "Install the list file type", "Listen-Dateityp installieren"},
        {"MimeDeleted", "Delete the list file type", "Listen-Dateityp löschen"},
        {"SaveEntryError", "The list could not be saved", "Die Liste konnte nicht gespeichert werden"},
        {"SomethingNew", "Tarnwick", "Tarnwick"},
    };
    for (const bool german : {false, true}) {
        InstallTranslations(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English));
        for (const auto& c : cases) {
            // The box is built but not shown, and built anew after each language switch, so its
            // title comes from the catalogue just installed.
            const std::unique_ptr<QMessageBox> box =
                Alert::Build({QString::fromLatin1(c.name), QStringLiteral("text"), {}, Alert::Stop});
            // The German titles hold umlauts and need UTF-8. The object name below must stay the
            // same in both languages, as scripts find the box by it.
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8(german ? c.german : c.english)) << c.name;
            EXPECT_EQ(box->objectName(), QString::fromLatin1(c.name));
        }
    }
    // The loop ends in German. Tests that run later in this process compare English texts, so
    // English is put back.
    InstallTranslations(QLocale(QLocale::English));
}

} // namespace
