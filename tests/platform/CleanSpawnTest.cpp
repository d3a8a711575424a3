// What a child starts with: standard input from /dev/null, and of the program's descriptors only the
// one handed to it on purpose, as descriptor 3, whatever else is open without close-on-exec.
#include "platform/CleanSpawn.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CleanSpawn, HandsOverExactlyTheOneDescriptorAsked)
{
    const ScratchDir scratch;
    // Names those of its arguments that are open descriptors, and says what its descriptor 3 is.
    const std::string lister = scratch.Script("lister", R"(dir=$(dirname "$0")
for fd in "$@"; do if [ -e /proc/$$/fd/$fd ]; then echo "$fd"; fi; done >"$dir/fds"
stat -L -c %d:%i /proc/$$/fd/3 >"$dir/three" 2>/dev/null
)");
    const std::string fifo = scratch.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Numbered apart from 3, so that only the handing over can put it there.
    const int opened = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    const int handed = fcntl(opened, F_DUPFD_CLOEXEC, 40);
    close(opened);
    ASSERT_GE(handed, 40);
    struct stat status {};
    ASSERT_EQ(fstat(handed, &status), 0);
    const std::string identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "\n";
    // Someone else's descriptors without close-on-exec, below and above the handed one.
    const int low = open("/dev/null", O_RDONLY);
    const int high = fcntl(low, F_DUPFD, 60);
    ASSERT_GE(high, 60);

    const struct {
        const char* name;
        int handed;
        std::string three;
    } cases[] = {
        {"nothing handed", -1, ""},
        {"a FIFO handed", handed, identity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(scratch.Path("three").c_str());
        pid_t pid = 0;
        const std::vector<std::string> ours = {std::to_string(handed), std::to_string(low),
                                               std::to_string(high)};
        ASSERT_EQ(CleanSpawn(lister, ours, false, -1, &pid, c.handed), 0);
        int wait = 0;
        ASSERT_EQ(waitpid(pid, &wait, 0), pid);
        EXPECT_EQ(ReadAll(scratch.Path("fds")), "") << "descriptors of ours the child has";
        EXPECT_EQ(ReadAll(scratch.Path("three")), c.three);
    }
    EXPECT_NE(fcntl(handed, F_GETFD) & FD_CLOEXEC, 0) << "the program's own stays close-on-exec";
    EXPECT_EQ(fcntl(handed, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    close(high);
    close(low);
    close(handed);
}

} // namespace
