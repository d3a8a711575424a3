// gogo: the Gogo-compatible MP3 encoder that comes with Tarnwick.
#include "Encoder.h"
#include "Options.h"
#include "PendingFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <lame/lame.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A descriptor 0 to 2 left closed by whoever started us would be taken by the next file we open, and
// the progress lines would go into the MP3. /dev/null takes their place first.
void openStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd)
            _exit(1); // we cannot even say so
    }
}

} // namespace

int main(int argc, char* argv[])
{
    openStandardDescriptors();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const gogo::Command command = gogo::parseArguments(args);
    switch (command.action) {
    case gogo::Action::Help:
        std::fputs(gogo::helpText().c_str(), stdout);
        return 0;
    case gogo::Action::Version:
        std::printf("gogo %s (Tarnwick), LAME %s, %s\n", GOGO_VERSION, get_lame_version(),
                    sf_version_string());
        return 0;
    case gogo::Action::Usage:
        std::fprintf(stderr, "gogo: %s\n%s", command.error.c_str(), gogo::usageText().c_str());
        return 2;
    case gogo::Action::Encode:
        break;
    }
    std::signal(SIGPIPE, SIG_IGN); // a closed progress reader shows up as failed writes, which we ignore
    gogo::PendingFile::installSignalCleanup();
    return gogo::encode(command.options);
}
