// Why an encoder could not be started, found from the file that was to be started.
#include "core/LaunchFault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Builds small files that cannot be started for different reasons, plus two that look startable,
// and checks the diagnosis for each. The files are made in a scratch folder while the table is
// filled, so they all exist before the loop asks about the first one.
TEST(LaunchFault, SaysWhatIsWrongWithTheFile)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/launch-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string dir = scratch.path().toStdString();
    // The temporary stream closes at the end of its statement, so the text is written before the
    // mode changes. A separate chmod gives the exact mode whatever the umask.
    const auto file = [&dir](const char* name, const std::string& text, mode_t mode) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    };
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    // Opening a pipe for reading normally blocks until a writer comes, so the diagnosis must not
    // simply open this path and wait.
    mkfifo((dir + "/fifo").c_str(), 0755);

    // The interpreter stays empty unless it is what is missing. Its name ends at the first blank:
    // "#!/no/such/sh -e" gives "/no/such/sh", and blanks after the mark are skipped. Unknown is
    // the answer when the file itself shows nothing wrong. The ELF literal is split because the E
    // would otherwise be read as part of the hexadecimal escape.
    const struct {
        std::string path;
        LaunchFault::Kind kind;
        std::string interpreter;
    } cases[] = {
        {dir + "/missing", LaunchFault::NotFound, {}},
        {dir + "/dangling", LaunchFault::NotFound, {}},
        {dir, LaunchFault::NotAProgram, {}},
        {dir + "/fifo", LaunchFault::NotAProgram, {}},
        // No execute bit at all: not even the superuser may run it.
        {file("no-x", "#!/bin/sh\n", 0644), LaunchFault::NotExecutable, {}},
        {file("text", "just words\n", 0755), LaunchFault::NotAProgram, {}},
        {file("empty", "", 0755), LaunchFault::NotAProgram, {}},
        {file("bare-mark", "#!\n", 0755), LaunchFault::NotAProgram, {}},
        {file("orphan", "#!/no/such/sh -e\n", 0755), LaunchFault::MissingInterpreter, "/no/such/sh"},
        {file("spaced", "#!  /no/such/env\tpython3\r\n", 0755), LaunchFault::MissingInterpreter,
         "/no/such/env"},
        {file("script", "#!/bin/sh\nexit 0\n", 0755), LaunchFault::Unknown, {}},
        {file("elf",
              std::string("\x7f"
                          "ELF\x02\x01\x01",
                          7),
              0755),
         LaunchFault::Unknown,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const LaunchFault fault = DiagnoseLaunch(c.path);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.interpreter, c.interpreter);
    }
}

} // namespace
