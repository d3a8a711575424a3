// The output folder before a run: made where it is missing, refused with one reason where it
// cannot be written to or made.
#include "core/OutputFolder.h"

#include "Immutable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a scratch tree with a plain folder, a file and an immutable folder, then asks
// CheckOutputFolder about each path in a table. The table comes first because MakeOutputFolder
// afterwards creates a path that the table expects to be missing. Where no folder can be made
// immutable, the test is skipped before any check.
TEST(OutputFolder, EachKindOfFolderIsToldApartBeforeTheRun)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir temporary(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/output-XXXXXX"));
    ASSERT_TRUE(temporary.isValid());
    const std::string dir = temporary.path().toStdString();
    fs::create_directories(dir + "/there");
    fs::create_directories(dir + "/locked");
    std::ofstream(dir + "/file") << "in the way";
    // Until unlock() runs, the checks use EXPECT, which carries on: leaving early would keep the
    // folder immutable, and the temporary directory could not delete it.
    const std::function<void()> unlock = MakeImmutable(dir + "/locked");
    if (!unlock)
        GTEST_SKIP() << "no immutable folders here";

    using K = OutputFolderCheck;
    const struct {
        std::string folder;
        K::Kind kind;
        std::string blocker;
    } cases[] = {
        {"", K::Ready, ""},
        {dir + "/there", K::Ready, ""},
        {dir + "/there/", K::Ready, ""},
        {dir + "/new/and/deeper", K::Missing, ""},
        {dir + "/new/", K::Missing, ""},
        {dir + "/file", K::NotAFolder, ""},
        {dir + "/file/mp3/more", K::CannotBeMade, dir + "/file"},
        {dir + "/locked", K::ReadOnly, ""},
        {dir + "/locked/mp3/more", K::CannotBeMade, dir + "/locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const OutputFolderCheck check = CheckOutputFolder(c.folder);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.blocker, c.blocker);
        // A missing folder carries no error, since it can still be made.
        EXPECT_EQ(bool(check.error), c.kind != K::Ready && c.kind != K::Missing);
    }

    // False means no error here, so making a folder has worked.
    EXPECT_FALSE(MakeOutputFolder(dir + "/new/and/deeper"));
    EXPECT_TRUE(fs::is_directory(dir + "/new/and/deeper"));
    EXPECT_FALSE(MakeOutputFolder(dir + "/there")) << "there already";
    EXPECT_TRUE(MakeOutputFolder(dir + "/locked/mp3"));
    unlock();
}

} // namespace
