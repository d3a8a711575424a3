#include "platform/CleanSpawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

int CleanSpawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath,
               int output, pid_t* pid, int handed, bool ownSession)
{
    // A copy above the one it becomes, so that no earlier action can have replaced it and the
    // duplication always clears close-on-exec.
    int copy = -1;
    if (handed >= 0) {
        copy = fcntl(handed, F_DUPFD_CLOEXEC, kHandedDescriptor + 1);
        if (copy < 0)
            return errno;
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    if (copy >= 0)
        posix_spawn_file_actions_adddup2(&actions, copy, kHandedDescriptor);
    // Whatever a library left open without close-on-exec stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, copy >= 0 ? kHandedDescriptor + 1 : STDERR_FILENO + 1);

    // The child starts with a clean signal state, whatever the program blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own leaves the terminal behind, but costs each start a scheduling group of
    // its own, which the kernel runs only after a wait (milliseconds on a busy machine); a process
    // group is enough for ending it with its children.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, short((ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                                POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    // glibc reports a failed exec in the child as the result here.
    const int status =
        searchPath ? posix_spawnp(pid, executable.c_str(), &actions, &attributes, argv.data(), environ)
                   : posix_spawn(pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (copy >= 0)
        close(copy);
    return status;
}
