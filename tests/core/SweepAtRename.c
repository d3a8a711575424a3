/* Preloaded into gogo by the tests: just before gogo gives its pending MP3 its name, another gogo
 * starting in the same folder sweeps it, removing the temporary as abandoned when it can lock it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

int rename(const char* from, const char* to)
{
    const char* name = strrchr(from, '/');
    name = name ? name + 1 : from;
    if (name[0] == '.' && strstr(name, ".gogo-")) {
        const int fd = open(from, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                unlink(from);
            close(fd);
        }
    }
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}
