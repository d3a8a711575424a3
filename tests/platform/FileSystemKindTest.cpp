// Telling a memory card's file system, exFAT through FUSE included, which shows only as "fuseblk".
#include "platform/FileSystemKind.h"

#include "ScratchDir.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Runs a tool; what it printed, or nullopt when it failed.
std::optional<std::string> Tool(const QString& program, const QStringList& args)
{
    // A tool that is missing, crashes, exits non-zero or takes over a minute gives nullopt. One
    // that succeeds silently gives an empty string, so callers test has_value() and not the text.
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput().trimmed().toStdString();
}

TEST(FileSystemKind, ExfatThroughFuseCountsAsFat)
{
    for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse"}) {
        // Given explicit folders, findExecutable searches those and not PATH, which often lacks
        // the sbin folders for ordinary users.
        if (QStandardPaths::findExecutable(
                QString::fromLatin1(tool),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty())
            GTEST_SKIP() << tool << " is missing (exfat-fuse, exfatprogs)";
    }
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "mounting through FUSE on a loop device takes root and /dev/fuse";
    const ScratchDir scratch;
    const std::string image = scratch.Path("card.img");
    const std::string card = scratch.Path("card");
    std::filesystem::create_directory(card);
    // Grows the empty file to 8 << 20 = 8388608 bytes, room enough for a small file system.
    ASSERT_EQ(truncate(scratch.Write("card.img", "").c_str(), 8 << 20), 0);
    ASSERT_TRUE(Tool(QStringLiteral("mkfs.exfat"), {QString::fromStdString(image)}).has_value());
    // With --show, losetup prints the device it picked; Tool trims the newline, so the name can be
    // passed on as an argument.
    const auto loop = Tool(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"),
                                                       QString::fromStdString(image)});
    if (!loop)
        GTEST_SKIP() << "no loop device to be had";
    const bool mounted = Tool(QStringLiteral("mount.exfat-fuse"),
                              {QString::fromStdString(*loop), QString::fromStdString(card)})
                             .has_value();
    // The answers are only stored here and checked after the cleanup: a check that left the test
    // early would leave the card mounted and the loop device attached.
    bool fat = false, inside = false, below = false;
    if (mounted) {
        std::filesystem::create_directory(card + "/Music");
        fat = OnFatFileSystem(card);
        inside = OnFatFileSystem(card + "/Music");
        // Neither "not yet" nor "made" exists, so the answer has to come from two levels up, at
        // Music.
        below = OnFatFileSystem(card + "/Music/not yet/made");
        Tool(QStringLiteral("umount"), {QString::fromStdString(card)});
    }
    Tool(QStringLiteral("losetup"), {QStringLiteral("--detach"), QString::fromStdString(*loop)});
    if (!mounted)
        GTEST_SKIP() << "mount.exfat-fuse could not mount " << *loop;
    EXPECT_TRUE(fat);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(below) << "a folder the run would make counts by the one above it";
    // With the card unmounted, the same path is the plain scratch folder again, which shows that
    // the mount gave the answers above.
    EXPECT_FALSE(OnFatFileSystem(scratch.Path("card")));
}

// Where this user may not read the device, udev's record of it tells.
TEST(FileSystemKind, UdevRecordNamesTheDevicesFileSystem)
{
    const ScratchDir scratch;
    // Major 8 and minor 17 match the record name b8:17 written below.
    const dev_t device = makedev(8, 17);
    // The key must match whole: in the third case ID_FS_TYPE_OLD comes first with exfat, yet ntfs
    // is expected, and ID_PART_ENTRY_TYPE alone yields nothing.
    const struct {
        const char* record; // nullptr: none
        const char* type;
    } cases[] = {
        {"S:disk/by-label/CARD\nE:ID_FS_LABEL=CARD\nE:ID_FS_TYPE=exfat\nE:ID_FS_USAGE=filesystem\n", "exfat"},
        {"E:ID_FS_TYPE=vfat\n", "vfat"},
        {"E:ID_FS_TYPE_OLD=exfat\nE:ID_FS_TYPE=ntfs\n", "ntfs"},
        {"E:ID_PART_ENTRY_TYPE=exfat\n", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record ? c.record : "no record");
        // Clears the previous case's record, so that the nullptr case really finds none; removing
        // a missing file is no error.
        std::filesystem::remove(scratch.Path("b8:17"));
        if (c.record)
            scratch.Write("b8:17", c.record);
        EXPECT_EQ(UdevFileSystemType(device, scratch.Path("")), c.type);
        EXPECT_EQ(UdevFileSystemType(makedev(8, 1), scratch.Path("")), "") << "another device's record";
    }
}

} // namespace
