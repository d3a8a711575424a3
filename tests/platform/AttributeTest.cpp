// Extended attributes and file types on real files in the build tree.
#include "ChildMode.h"
#include "ScratchDir.h"
#include "Tarnwick.h"
#include "platform/LinuxPlatform.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

// Both calls return 0 or an errno value, so the failures at the end can be told apart.
TEST(Attributes, KeepWhateverBytesAndFollowLinks)
{
    ScratchDir scratch;
    const std::string file = scratch.Write("file", "contents");
    const std::string link = scratch.Path("link");
    std::filesystem::create_symlink(file, link);
    LinuxPlatform& platform = LinuxPlatform::Instance();

    // The second value needs its explicit length of 4, or it would end at the first NUL. All are
    // written under one name, so the empty value comes after 3000 bytes and must leave none of
    // them behind.
    const std::string values[] = {"plain", std::string("a\0b\0", 4), std::string(3000, 'z'), ""};
    for (const std::string& value : values) {
        SCOPED_TRACE(value.size());
        ASSERT_EQ(platform.WriteAttr(file, "test", value), 0);
        // Starting from other text shows that reading replaces the string, even when the stored
        // value is empty.
        std::string read = "stale";
        EXPECT_EQ(platform.ReadAttr(file, "test", &read), 0);
        EXPECT_EQ(read, value);
    }

    EXPECT_EQ(platform.WriteAttr(link, "through_link", "x"), 0);
    std::string read;
    EXPECT_EQ(platform.ReadAttr(file, "through_link", &read), 0) << "the target carries it";
    EXPECT_EQ(read, "x");
    EXPECT_EQ(platform.ReadAttr(link, "test", &read), 0);

    // A file without the attribute gives ENODATA and a missing file ENOENT, while an attribute
    // that is present but empty was read with 0 above.
    EXPECT_EQ(platform.ReadAttr(file, "never_written", &read), ENODATA);
    EXPECT_EQ(platform.ReadAttr(scratch.Path("missing"), "test", &read), ENOENT);
    EXPECT_EQ(platform.WriteAttr(scratch.Path("missing"), "test", "x"), ENOENT);
}

TEST(FileTypes, TheAttributeComesFirst)
{
    ScratchDir scratch;
    LinuxPlatform& platform = LinuxPlatform::Instance();
    const std::string list = scratch.Write("list.txt", "/music/a.wav\n");
    // The name ends in .txt, so getting the list type back proves that the attribute outranks the
    // name.
    ASSERT_EQ(platform.SetFileType(list, LIST_MIME_TYPE), 0);
    EXPECT_EQ(platform.FileType(list), LIST_MIME_TYPE);
    std::string stored;
    platform.ReadAttr(list, "mime_type", &stored);
    EXPECT_EQ(stored, LIST_MIME_TYPE) << "stored as other desktop tools write it, without a NUL";

    // Some values end in a NUL, and the type must compare equal without it. The name has no
    // extension, so only the attribute can supply the type.
    const std::string terminated = scratch.Write("terminated", "");
    platform.WriteAttr(terminated, "mime_type", std::string(LIST_MIME_TYPE) + '\0');
    EXPECT_EQ(platform.FileType(terminated), LIST_MIME_TYPE);

    std::filesystem::create_directory(scratch.Path("folder"));
    // An empty string stands for "no type" in three cases: an unknown extension, a folder, and a
    // missing file, even one whose name ends in .txt.
    EXPECT_EQ(platform.FileType(scratch.Write("data.zq9x", "?")), "") << "no type for an unknown name";
    EXPECT_EQ(platform.FileType(scratch.Path("folder")), "");
    EXPECT_EQ(platform.FileType(scratch.Path("missing.txt")), "");
}

// The MIME database is read once per process, so each look-up runs in a fresh child.
TEST(FileTypes, ANameGivesTheTypeOnceItIsInstalled)
{
    ScratchDir scratch;
    const std::string list = scratch.Write("songs.twl", "/music/a.wav\n");
    const std::string text = scratch.Write("notes.txt", "hello\n");
    std::filesystem::create_directory(scratch.Path("folder.twl"));
    // The children answer in this order. The folder also ends in .twl, to show that a matching
    // name gives a folder no type.
    const std::vector<std::string> paths = {list, text, scratch.Path("folder.twl")};

    // The user's data folder is moved into the scratch directory, so types installed on this
    // machine for the user have no effect and the new one reaches only these processes. The system
    // folders stay, as text/plain comes from them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(scratch.Path("data")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));

    const ChildResult before = RunChildMode("file-types", paths, environment);
    ASSERT_EQ(before.exitCode, 0);
    EXPECT_EQ(before.lines, (std::vector<std::string>{"", "text/plain", ""}));

    // The MIME database expects package descriptions in "packages" below its root; the tool run
    // below compiles them and is given the root, not that subfolder.
    const std::string mimeDir = scratch.Path("data/mime");
    std::filesystem::create_directories(mimeDir + "/packages");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the tool reads it.
    std::ofstream(mimeDir + "/packages/tarnwick-test.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\""
        << LIST_MIME_TYPE
        << "\">\n"
           "    <comment>Tarnwick list</comment>\n"
           "    <sub-class-of type=\"text/plain\"/>\n"
           "    <glob pattern=\"*.twl\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
    QProcess update;
    update.setProcessEnvironment(environment);
    update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    update.setStandardOutputFile(QProcess::nullDevice());
    update.start(QStringLiteral("update-mime-database"), {QString::fromStdString(mimeDir)});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0);

    // Same paths, same environment: only the answer for songs.twl may change, from empty to the
    // list type.
    const ChildResult after = RunChildMode("file-types", paths, environment);
    ASSERT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.lines, (std::vector<std::string>{LIST_MIME_TYPE, "text/plain", ""}));
}

} // namespace
