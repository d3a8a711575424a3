/*
 * Exercises bounded reading and whole-file replacement on real files, links, FIFOs and devices in
 * a scratch folder. A read gives an outcome with the bytes, and a refused file is also noted in a
 * list that outlives the call until TakeSkippedFiles empties it. The tests compare that list with
 * the refusals they saw, and use inotify to learn which files were opened at all. Replacement is
 * judged from outside: by what stands at the name, what became of a link's target and what else is
 * left in the folder.
 */
#include "platform/RegularFile.h"
#include "ScratchDir.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RegularFiles : public testing::Test {
protected:
    // The list of skipped files is shared by the whole process, so notes from earlier tests are
    // thrown away before an exact comparison is made.
    void SetUp() override { TakeSkippedFiles(); }
    ScratchDir scratch;
};

// What is read and what is skipped, each without waiting: a FIFO nobody writes would hold an
// ordinary open for good, and /dev/zero never ends.
TEST_F(RegularFiles, OnlyRegularFilesOfSaneLengthAreRead)
{
    const std::string fifo = scratch.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, scratch.Path("to-fifo"));
    fs::create_symlink("/dev/zero", scratch.Path("to-zero"));
    fs::create_directory(scratch.Path("folder"));
    scratch.Write("short", "abc");
    // The limit used below is 10 bytes: these 10 are read whole, while the 11 of "long" are
    // refused with no bytes returned, not cut to 10.
    scratch.Write("exact", "0123456789");
    scratch.Write("long", "0123456789x");
    fs::create_symlink(scratch.Path("short"), scratch.Path("to-short"));
    fs::create_symlink(scratch.Path("nowhere"), scratch.Path("dangling"));
    const struct {
        const char* name;
        RegularRead::Outcome outcome;
        const char* bytes;
    } cases[] = {
        {"short", RegularRead::Read, "abc"},      {"exact", RegularRead::Read, "0123456789"},
        {"to-short", RegularRead::Read, "abc"},   {"missing", RegularRead::Missing, ""},
        {"dangling", RegularRead::Missing, ""},   {"long", RegularRead::TooLarge, ""},
        {"fifo", RegularRead::NotRegular, ""},    {"to-fifo", RegularRead::NotRegular, ""},
        {"to-zero", RegularRead::NotRegular, ""}, {"folder", RegularRead::NotRegular, ""},
    };
    std::vector<std::string> refused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularRead read = ReadRegularFile(scratch.Path(c.name), 10);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
        // Missing files are not noted as skipped. The rest are collected in the order of the cases
        // under the name asked for, so "fifo" and "to-fifo" count as two although both lead to one
        // FIFO.
        if (c.outcome != RegularRead::Read && c.outcome != RegularRead::Missing)
            refused.push_back(scratch.Path(c.name));
    }
    // Refused a second time, the FIFO must still appear only once in the list.
    ReadRegularFile(scratch.Path("fifo"), 10);
    std::vector<std::string> noted;
    for (const SkippedFile& file : TakeSkippedFiles())
        noted.push_back(file.path);
    EXPECT_EQ(noted, refused) << "each refused file once, the others not at all";
    EXPECT_TRUE(TakeSkippedFiles().empty());
}

// What is no regular file is never even opened: a device may act at its open, and an open FIFO is
// seen by whoever writes to it. The file system tells of every open.
TEST_F(RegularFiles, WhatIsNoRegularFileIsNeverOpened)
{
    const std::string fifo = scratch.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, scratch.Path("to-fifo"));
    const std::string file = scratch.Write("file", "abc");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch follows the file and not the name, so an open through "to-fifo" is reported here
    // too. Adding a watch does not itself open the FIFO.
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
    const auto opens = [watch] {
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        // Events for a watched file, unlike those for a watched folder, carry no name, so each is
        // exactly one header long and the division counts them. With nothing pending the
        // non-blocking read returns -1, which counts as 0. Reading also uses the events up, so
        // each call tells only of opens since the last.
        return got > 0 ? got / ssize_t(sizeof(inotify_event)) : 0;
    };
    EXPECT_EQ(ReadRegularFile(fifo, 10).outcome, RegularRead::NotRegular);
    EXPECT_EQ(ReadRegularFile(scratch.Path("to-fifo"), 10).outcome, RegularRead::NotRegular);
    EXPECT_EQ(opens(), 0) << "the FIFO was opened";
    EXPECT_EQ(ReadRegularFile(file, 10).bytes, "abc");
    EXPECT_EQ(opens(), 1) << "a regular file is opened once";
    close(watch);
}

// Whatever is at the name, the new file replaces it: a link's target is never written, a dangling
// link never makes its target.
TEST_F(RegularFiles, AReplacementNeverWritesThroughALink)
{
    const std::string thesis = scratch.Write("thesis.txt", "work of years\n", 0600);
    const struct {
        const char* what;
        const char* at; // what stands at the name first
    } cases[] = {
        {"a link to a file", "link"}, {"a dangling link", "dangling"}, {"a file", "file"}, {"nothing", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = scratch.Path("written");
        // Removing a link removes the link alone, so the thesis survives the clearing between
        // cases. A name with nothing at it is no error.
        fs::remove(name);
        fs::remove(scratch.Path("made-through-link"));
        const std::string at = c.at;
        if (at == "link")
            fs::create_symlink(thesis, name);
        else if (at == "dangling")
            fs::create_symlink(scratch.Path("made-through-link"), name);
        else if (at == "file")
            scratch.Write("written", "old", 0640);
        ASSERT_EQ(ReplaceFile(name, "new\n"), 0);
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(ReadFile(name), "new\n");
        EXPECT_EQ(ReadFile(thesis), "work of years\n");
        EXPECT_FALSE(fs::exists(scratch.Path("made-through-link")));
        if (at == "file") {
            // The old file was given 0640 explicitly, so the new one has to take its mode from the
            // file it replaces.
            EXPECT_EQ(fs::status(name).permissions(), fs::perms(0640)) << "its permissions are kept";
        }
    }
    const auto left = std::distance(fs::directory_iterator(scratch.Path("")), fs::directory_iterator());
    // The two are thesis.txt and the file last written. A leftover temporary from any of the four
    // cases would raise the count.
    EXPECT_EQ(left, 2) << "no temporary left behind";
    // A failure comes back as the errno value, here because the folder to write in does not exist.
    EXPECT_EQ(ReplaceFile(scratch.Path("no-such-folder/file"), "x"), ENOENT);
}

} // namespace
