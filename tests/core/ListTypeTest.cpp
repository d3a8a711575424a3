// The desktop entry written for the running program must start exactly that program, whatever its
// path holds.
#include "core/ListType.h"
#include "Tarnwick.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Checks the program path as written into a desktop entry, first as an exact string for each
// awkward character, then by giving a whole entry to the desktop-file-validate tool.
struct ExecCase {
    const char* name;
    const char* path;
    const char* written; // as it stands in the file
};

// GoogleTest finds this by argument type, so it must stay in the same namespace as ExecCase;
// failures then show the case's name.
void PrintTo(const ExecCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesktopExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, QuotesAndEscapes)
{
    EXPECT_EQ(DesktopExecArgument(GetParam().path), GetParam().written);
}

// Two layers of escaping apply, one for the quoted argument and one for the entry's string value.
// A single backslash becomes two and then four; a double quote becomes \" and then \\". A percent
// sign is doubled because it would otherwise start a field code.
INSTANTIATE_TEST_SUITE_P(
    ListType, DesktopExec,
    ::testing::Values(ExecCase{"Plain", "/usr/lib/tarnwick/tarnwick", R"("/usr/lib/tarnwick/tarnwick")"},
                      ExecCase{"Space", "/opt/my apps/tarnwick", R"("/opt/my apps/tarnwick")"},
                      ExecCase{"DoubleQuote", R"(/a"b)", R"("/a\\"b")"},
                      ExecCase{"Backslash", R"(/a\b)", R"("/a\\\\b")"},
                      ExecCase{"DollarAndBacktick", "/$HOME/`id`", R"("/\\$HOME/\\`id\\`")"},
                      ExecCase{"Percent", "/100%/%F", R"("/100%%/%%F")"},
                      ExecCase{"NewlineAndTab", "/a\nb\tc", R"("/a\nb\tc")"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ListType, EntryForAnAwkwardPathIsValid)
{
    const MimeTypeDefinition definition = ListTypeDefinition("/opt/it's \"my\" $dir/100% `x`\\y/tarnwick");
    EXPECT_EQ(definition.desktopEntryId, DESKTOP_ENTRY_ID);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(DESKTOP_ENTRY_ID));
    std::ofstream(path.toStdString()) << definition.desktopEntry;
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // This is also false when the tool cannot be started, so it must be installed.
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    // The newlines on both sides demand a complete line.
    EXPECT_NE(definition.desktopEntry.find("\nMimeType=text/x-Tarnwick-list;\n"), std::string::npos);
}

} // namespace
