// Encodes that must fail, and encodes cut short: each leaves the input, an older MP3 and the
// directories exactly as they were, says why in one line, and never reports success.
#include "EncoderTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using gogotest::Tone;

namespace {

std::string expand(std::string text, const std::string& root, const std::string& input)
{
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{root}", root}, {"{input}", input}}) {
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    }
    return text;
}

// gogo with the disk seam preloaded (see DiskSeam.c), and the seam's settings; on a file system
// without unnamed temporary files when asked.
gogotest::RunOptions withDiskSeam(std::vector<std::string> settings, bool unnamedFiles = true)
{
    std::string preload = DISK_SEAM_LIBRARY;
    if (!unnamedFiles)
        preload += std::string(":") + NO_TMPFILE_LIBRARY;
    const char* asan = getenv("ASAN_OPTIONS");
    settings.push_back("LD_PRELOAD=" + preload);
    // ASan wants to be the first library loaded; these only wrap a few calls.
    settings.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                       "verify_asan_link_order=0");
    return {.environment = settings};
}

enum class Input {
    Good,
    TruncatedData,
    HeaderOnly,
    TruncatedRf64,
    NoSamples,
    NoSamplesThenAChunk,
    Text,
    SixChannels,
    Missing
};

// Puts the kind of input asked for at path.
void makeInput(Input kind, const std::string& path)
{
    const Tone tone{};
    switch (kind) {
    case Input::Good:
        gogotest::writeWav(path, tone);
        break;
    case Input::TruncatedData:
    case Input::HeaderOnly:
    case Input::TruncatedRf64: {
        const sf_count_t frames = gogotest::writeWav(
            path, kind == Input::TruncatedRf64 ? Tone{.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16} : tone);
        const auto size = fs::file_size(path);
        const auto dataBytes = uintmax_t(frames) * uintmax_t(tone.channels) * 2;
        fs::resize_file(path, kind == Input::HeaderOnly ? size - dataBytes : size - dataBytes / 2);
        break;
    }
    case Input::NoSamples:
        gogotest::writeWav(path, Tone{.seconds = 0});
        break;
    case Input::NoSamplesThenAChunk:
        // An empty data chunk with a chunk behind it is empty, not a size never written.
        gogotest::writeWav(path, Tone{.seconds = 0});
        gogotest::writeFile(path, gogotest::readFile(path) + std::string("LIST\x04\0\0\0INFO", 12));
        break;
    case Input::Text:
        gogotest::writeFile(path, "Not a sound file, whatever its name says.\n");
        break;
    case Input::SixChannels:
        gogotest::writeWav(path, Tone{.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, .channels = 6});
        break;
    case Input::Missing:
        break;
    }
}

struct FailureCase {
    const char* name;
    Input input;                   // at in/bad.wav
    std::vector<std::string> args; // "{input}" and "{root}" stand for the paths; -delete is added
    const char* olderMp3;          // where an older MP3 of that name waits, or nullptr
    const char* named;             // the path the message must name
    const char* reason;            // and what it must say
    gogotest::RunOptions run = {};
    bool midEncode = false; // found only while encoding; everything else fails before the first frame
    const char* directory = nullptr; // made below the test's directory before the run
    bool readOnlyMp3 = false;        // the older MP3 is mode 0444 in a directory anyone may write
    int rate = 0;                    // the sample rate the input's header claims, when not 0
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// A good input whose header claims `rate`, encoded beside itself.
FailureCase badRate(const char* name, int rate, const char* reason)
{
    return {name, Input::Good, {"{input}"}, "in/bad.mp3", "{input}", reason, {}, false, nullptr, false, rate};
}

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, LeavesEverythingAsItWas)
{
    const FailureCase& c = GetParam();
    const gogotest::TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "locked");
    const std::string input = dir / "in/bad.wav";
    makeInput(c.input, input);
    if (c.rate != 0) {
        std::string wav = gogotest::readFile(input);
        for (int i = 0; i < 4; ++i) {
            wav[size_t(24 + i)] = char(uint32_t(c.rate) >> (8 * i));
            wav[size_t(28 + i)] = char(uint32_t(c.rate) * 4u >> (8 * i)); // bytes a second, 16-bit stereo
        }
        gogotest::writeFile(input, wav);
    }
    if (c.olderMp3)
        gogotest::writeFile(dir / c.olderMp3, "an older encode");
    if (c.directory)
        fs::create_directory(dir / c.directory);
    chmod((dir / "locked").c_str(), 0555);
    chmod((dir / "out").c_str(), 0777);
    if (c.readOnlyMp3)
        chmod((dir / c.olderMp3).c_str(), 0444);

    std::vector<std::string> args{"-delete"};
    for (const std::string& arg : c.args)
        args.push_back(expand(arg, dir.path(), input));
    const auto before = gogotest::snapshot(dir.path());

    const gogotest::RunResult result = gogotest::runGogo(args, c.run);
    if (c.run.unprivileged && geteuid() == 0 && result.status == 127)
        GTEST_SKIP() << "the unprivileged user cannot reach the encoder in this build tree";

    EXPECT_EQ(result.status, 1) << result.err;
    // One line says what went wrong; a failure found while encoding follows some progress lines.
    std::vector<std::string> lines = result.errLines();
    const auto progress =
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("progress "); });
    if (!c.midEncode) {
        EXPECT_EQ(progress, 0u) << "failed only after encoding";
    }
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("gogo: ")) << lines[0];
    EXPECT_NE(lines[0].find(expand(c.named, dir.path(), input)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(gogotest::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Failure,
    testing::Values(
        FailureCase{"TruncatedWav", Input::TruncatedData, {"{input}"}, "in/bad.mp3", "{input}", "truncated"},
        FailureCase{
            "HeaderWithoutData", Input::HeaderOnly, {"{input}"}, "in/bad.mp3", "{input}", "truncated"},
        FailureCase{"TruncatedRf64", Input::TruncatedRf64, {"{input}"}, "in/bad.mp3", "{input}", "truncated"},
        FailureCase{"NoSamples", Input::NoSamples, {"{input}"}, "in/bad.mp3", "{input}", "no samples"},
        FailureCase{"NoSamplesThenAChunk",
                    Input::NoSamplesThenAChunk,
                    {"{input}"},
                    "in/bad.mp3",
                    "{input}",
                    "no samples"},
        FailureCase{
            "TextFileNamedWav", Input::Text, {"{input}"}, "in/bad.mp3", "{input}", "not a sound file"},
        FailureCase{"SixChannels", Input::SixChannels, {"{input}"}, "in/bad.mp3", "{input}", "6 channels"},
        FailureCase{"MissingInput", Input::Missing, {"{input}"}, "in/bad.mp3", "{input}", "No such file"},
        FailureCase{"OutputDirectoryMissing",
                    Input::Good,
                    {"-o", "{root}/nowhere", "{input}"},
                    nullptr,
                    "{root}/nowhere",
                    "does not exist"},
        FailureCase{"OutputDirectoryIsAFile",
                    Input::Good,
                    {"-o", "{input}", "{input}"},
                    nullptr,
                    "{input}",
                    "not a directory"},
        FailureCase{"OutputDirectoryReadOnly",
                    Input::Good,
                    {"-o", "{root}/locked", "{input}"},
                    nullptr,
                    "{root}/locked",
                    "Permission denied",
                    {.unprivileged = true}},
        FailureCase{
            "OutputIsTheInput", Input::Good, {"{input}", "{input}"}, nullptr, "{input}", "input file itself"},
        FailureCase{"OutputIsADirectory",
                    Input::Good,
                    {"{input}", "{root}/out"},
                    nullptr,
                    "{root}/out",
                    "Is a directory"},
        FailureCase{"Mp3NameIsADirectory",
                    Input::Good,
                    {"-o", "{root}/out", "{input}"},
                    nullptr,
                    "{root}/out/bad.mp3",
                    "Is a directory",
                    {},
                    false,
                    "out/bad.mp3"},
        FailureCase{"Mp3NameTooLong",
                    Input::Good,
                    {"{input}", "{root}/out/" + std::string(252, 'n') + ".mp3"},
                    nullptr,
                    "{root}/out/nnnn",
                    "File name too long"},
        // The lame program cannot write into it; a rename could replace it, but must not.
        FailureCase{"ExistingMp3WriteProtected",
                    Input::Good,
                    {"-o", "{root}/out", "{input}"},
                    "out/bad.mp3",
                    "{root}/out/bad.mp3",
                    "Permission denied",
                    {.unprivileged = true},
                    false,
                    nullptr,
                    true},
        // A header's rate beyond what any MP3 comes from, or whose arithmetic overflows.
        badRate("SampleRateOf2147483647Hz", 2147483647, "sample rate of 2147483647 Hz"),
        badRate("SampleRateOf1Hz", 1, "sample rate of 1 Hz"),
        badRate("SampleRateOf999Hz", 999, "only 1 kHz to 768 kHz"),
        badRate("SampleRateOf768001Hz", 768001, "only 1 kHz to 768 kHz"),
        // The disk refuses the very last step: nothing may count as done, least of all -delete.
        FailureCase{"FinalRenameFails",
                    Input::Good,
                    {"-o", "{root}/out", "{input}"},
                    "out/bad.mp3",
                    "{root}/out/bad.mp3",
                    "Input/output error",
                    withDiskSeam({"DISK_SEAM_FAIL_RENAME=5"}),
                    true},
        FailureCase{"FinalRenameOfANamedTemporaryFails",
                    Input::Good,
                    {"-o", "{root}/out", "{input}"},
                    "out/bad.mp3",
                    "{root}/out/bad.mp3",
                    "Input/output error",
                    withDiskSeam({"DISK_SEAM_FAIL_RENAME=5"}, false),
                    true},
        // A file size limit makes writes fail the way a full disk does.
        FailureCase{"DiskFull",
                    Input::Good,
                    {"-o", "{root}/out", "{input}"},
                    "out/bad.mp3",
                    "{root}/out/bad.mp3",
                    "File too large",
                    {.fileSizeLimit = 16384},
                    true}),
    [](const auto& p) { return std::string(p.param.name); });

// Opening a FIFO waits for a writer, maybe forever, and a device is no sound file: anything but a
// regular file is refused before it is opened. A link to a regular file is that file.
TEST(NotARegularFile, IsRefusedBeforeItIsOpened)
{
    const gogotest::TempDir dir;
    const std::string fifo = dir / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink(fifo, dir / "link.wav");
    gogotest::writeWav(dir / "song.wav", Tone{.seconds = 0.5});
    fs::create_symlink(dir / "song.wav", dir / "song-link.wav");
    // Should gogo open the FIFO after all, a writer comes along and leaves, so that it goes on to fail
    // some other way instead of hanging the test.
    std::atomic<bool> done = false;
    std::thread writer([&] {
        while (!done) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const struct {
        std::string input;
        const char* reason;
    } cases[] = {{fifo, "is a FIFO"}, {dir / "link.wav", "is a FIFO"}, {"/dev/null", "is a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const gogotest::RunResult result = gogotest::runGogo({"-delete", "-o", dir.path(), c.input});
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(result.errLines().size(), 1u) << result.err;
        EXPECT_EQ(result.errLines()[0], "gogo: " + c.input + ": " + c.reason +
                                            ", not a sound file; only a regular file can be encoded");
    }
    done = true;
    writer.join();
    EXPECT_TRUE(fs::is_fifo(fifo));

    const gogotest::RunResult linked = gogotest::runGogo({"-o", dir.path(), dir / "song-link.wav"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(gogotest::inspectMp3(dir / "song-link.mp3").error, "");
}

// Sets a file's times an hour back, so that any write from now on shows in them, however coarse the
// file system's clock.
void ageFile(const std::string& path)
{
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const timespec times[2] = {{st.st_atim.tv_sec - 3600, 0}, {st.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The input is written to or replaced while gogo encodes it: its MP3 may mix old and new sound, and the
// file at its name is not the one encoded. No MP3 is put in place, and -delete removes nothing.
enum class Change { WrittenInPlace, ReplacedAtItsName, MovedAway };

class ChangedInput : public testing::TestWithParam<Change> {};

TEST_P(ChangedInput, IsKeptAndGivesNoMp3)
{
    const gogotest::TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    const std::string input = dir / "in/take.wav";
    gogotest::writeWav(input, Tone{.seconds = 5});
    ageFile(input);
    gogotest::writeFile(dir / "out/take.mp3", "an older encode");

    gogotest::StalledGogo gogo({"-o", dir / "out", "-delete", input});
    ASSERT_TRUE(gogo.waitForFileOpenIn(dir / "out"));
    switch (GetParam()) {
    case Change::WrittenInPlace: {
        const int fd = open(input.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string other(4096, '\x55');
        EXPECT_EQ(pwrite(fd, other.data(), other.size(), 100000), ssize_t(other.size()));
        close(fd);
        break;
    }
    case Change::ReplacedAtItsName:
        fs::rename(input, dir / "in/first-take.wav");
        gogotest::writeWav(input, Tone{.seconds = 1, .leftAmplitude = 0.1});
        break;
    case Change::MovedAway:
        fs::rename(input, dir / "in/first-take.wav");
        break;
    }
    const auto afterTheChange = gogotest::snapshot(dir.path());
    const gogotest::RunResult result = gogo.finish();

    EXPECT_EQ(result.status, 1) << result.err;
    std::vector<std::string> lines = result.errLines();
    std::erase_if(lines, [](const std::string& line) { return line.find("progress ") != std::string::npos; });
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0], "gogo: " + input + ": " +
                            (GetParam() == Change::WrittenInPlace
                                 ? "it changed while it was being encoded"
                                 : "it was replaced or moved while it was being encoded") +
                            "; no MP3 is written, and the input is kept");
    EXPECT_EQ(gogotest::snapshot(dir.path()), afterTheChange);
}

INSTANTIATE_TEST_SUITE_P(Encoder, ChangedInput,
                         testing::Values(Change::WrittenInPlace, Change::ReplacedAtItsName,
                                         Change::MovedAway),
                         [](const auto& p) {
                             return p.param == Change::WrittenInPlace      ? std::string("WrittenInPlace")
                                    : p.param == Change::ReplacedAtItsName ? std::string("ReplacedAtItsName")
                                                                           : std::string("MovedAway");
                         });

// Changed after its last sample was read, when the MP3 is already in place: the MP3 is good, but the
// input is no longer the file that was encoded, and stays.
TEST(ChangedInput, AfterTheMp3IsInPlaceIsKept)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "take.wav";
    gogotest::writeWav(input, Tone{.seconds = 0.5});
    ageFile(input);
    const gogotest::RunResult result =
        gogotest::runGogo({"-delete", input}, withDiskSeam({"DISK_SEAM_TOUCH_AFTER_RENAME=" + input}));
    EXPECT_EQ(result.status, 1);
    ASSERT_FALSE(result.errLines().empty());
    EXPECT_EQ(result.errLines().back(), "gogo: " + input + ": the MP3 is complete as " + dir / "take.mp3" +
                                            ", but the input is kept: it changed while it was being encoded");
    EXPECT_TRUE(fs::exists(input));
    EXPECT_EQ(gogotest::inspectMp3(dir / "take.mp3").error, "");
}

// Tarnwick's Skip and Stop kill the encoder; a user may interrupt it. Whenever that happens mid-encode,
// nothing is left: no partial MP3, no temporary file, the older MP3 and the input untouched.
class Interrupted : public testing::TestWithParam<int> {};

TEST_P(Interrupted, LeavesNoTrace)
{
    const gogotest::TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    const std::string input = dir / "in/long.wav";
    gogotest::writeWav(input, Tone{.seconds = 5});
    gogotest::writeFile(dir / "out/long.mp3", "an older encode");
    const auto before = gogotest::snapshot(dir.path());

    gogotest::StalledGogo gogo({"-o", dir / "out", "-delete", input});
    ASSERT_TRUE(gogo.waitForFileOpenIn(dir / "out"));
    gogo.kill(GetParam());
    const gogotest::RunResult result = gogo.finish();

    EXPECT_EQ(result.signal, GetParam()) << "exit status " << result.status;
    EXPECT_EQ(gogotest::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Encoder, Interrupted, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// Where the file system has no unnamed temporary files, SIGKILL leaves the hidden temporary behind; the
// next run in that directory that makes a named one removes it, but not the temporary of a gogo still
// encoding there, nor a hidden file a person or another program made, even one named as gogo names
// its temporaries.
TEST(Interrupted, AStrayOfAKilledRunGoesWithTheNextRun)
{
    const gogotest::TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    for (const char* name : {"killed.wav", "running.wav", "next.wav"})
        gogotest::writeWav(dir / ("in/" + std::string(name)),
                           Tone{.seconds = std::string(name) == "next.wav" ? 0.5 : 5});
    gogotest::writeFile(dir / "out/.notes.txt.Ab12Cd", "someone else's");
    gogotest::writeFile(dir / "out/.notes.txt.gogo-Ab12Cd", "someone's, named like a temporary");
    const auto hidden = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "out")) {
            if (entry.path().filename().string().starts_with("."))
                names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::vector<std::string> environment = gogotest::withoutUnnamedFiles();

    gogotest::StalledGogo running({"-o", dir / "out", dir / "in/running.wav"}, environment);
    ASSERT_TRUE(running.waitForWrittenFile(dir / "out/.running.mp3.gogo-"));
    const std::set<std::string> whileRunning = hidden();
    ASSERT_EQ(whileRunning.size(), 3u) << "no named temporary";
    {
        gogotest::StalledGogo killed({"-o", dir / "out", dir / "in/killed.wav"}, environment);
        ASSERT_TRUE(killed.waitForWrittenFile(dir / "out/.killed.mp3.gogo-"));
        killed.kill(SIGKILL);
        EXPECT_EQ(killed.finish().signal, SIGKILL);
    }
    ASSERT_EQ(hidden().size(), 4u) << "the killed run left no named temporary";

    // Where unnamed files can be made, none with a name is left behind, so none is looked for.
    const gogotest::RunResult unnamed = gogotest::runGogo({"-o", dir / "out", dir / "in/next.wav"});
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_EQ(hidden().size(), 4u) << "swept where no named temporaries are made";

    const gogotest::RunResult next =
        gogotest::runGogo({"-o", dir / "out", dir / "in/next.wav"}, {.environment = environment});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(gogotest::inspectMp3(dir / "out/next.mp3").error, "");

    EXPECT_EQ(hidden(), whileRunning);
    running.kill(SIGTERM);
    running.finish();
    EXPECT_EQ(hidden(), (std::set<std::string>{".notes.txt.Ab12Cd", ".notes.txt.gogo-Ab12Cd"}));
}

// The MP3's last byte reaches the disk before its name does, and its name before the input's goes: a
// crash at any moment leaves the input or the whole MP3, never neither.
TEST(Durability, TheMp3IsOnDiskBeforeItsNameAndItsNameBeforeTheInputGoes)
{
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed temporary" : "named temporary");
        const gogotest::TempDir dir;
        fs::create_directory(dir / "out");
        const std::string input = dir / "song.wav";
        gogotest::writeWav(input, Tone{});
        const std::string log = dir / "disk.log";
        const gogotest::RunResult result = gogotest::runGogo(
            {"-delete", "-o", dir / "out", input}, withDiskSeam({"DISK_SEAM_LOG=" + log}, unnamedFiles));
        ASSERT_EQ(result.status, 0) << result.err;

        struct stat mp3 {};
        struct stat out {};
        ASSERT_EQ(stat((dir / "out/song.mp3").c_str(), &mp3), 0);
        ASSERT_EQ(stat((dir / "out").c_str(), &out), 0);
        const auto id = [](const struct stat& st) {
            return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        };
        std::vector<std::string> events;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            events.push_back(line);
        const auto first = [&](const std::string& event, size_t from = 0) {
            const auto at = std::find(events.begin() + std::ptrdiff_t(std::min(from, events.size())),
                                      events.end(), event);
            return at == events.end() ? std::string::npos : size_t(at - events.begin());
        };
        const auto lastWrite = events.rend() - std::find(events.rbegin(), events.rend(), "write " + id(mp3));
        const size_t synced = first("fsync " + id(mp3), size_t(lastWrite));
        const size_t renamed = first("rename " + id(mp3) + " " + dir / "out/song.mp3");
        const size_t directorySynced = first("fsync " + id(out), renamed);
        const size_t deleted = first("unlink " + input);
        ASSERT_GT(lastWrite, 0) << "no write seen";
        EXPECT_NE(synced, std::string::npos) << "no flush of the MP3 after its last write";
        EXPECT_NE(renamed, std::string::npos);
        EXPECT_NE(directorySynced, std::string::npos) << "no flush of its directory after the rename";
        EXPECT_NE(deleted, std::string::npos);
        EXPECT_LT(synced, renamed);
        EXPECT_LT(directorySynced, deleted);
    }
}

} // namespace
