/* A stand-in encoder for the gap benchmark: it works on the processor for GAP_WORK_MS (40 by default),
 * then appends when it started and when it ends (CLOCK_MONOTONIC, ns) to the file GAP_LOG names.
 * Its arguments are ignored, so it runs wherever an encoder is started. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long Now(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(void)
{
    const long long start = Now(CLOCK_MONOTONIC);
    const char* work = getenv("GAP_WORK_MS");
    const long long ms = work ? atoll(work) : 40;
    const long long cpuStart = Now(CLOCK_THREAD_CPUTIME_ID);
    volatile unsigned spin = 0;
    while (Now(CLOCK_THREAD_CPUTIME_ID) - cpuStart < ms * 1000000LL)
        for (int i = 0; i < 1000; ++i)
            spin += (unsigned)i;
    const char* log = getenv("GAP_LOG");
    if (log) {
        char line[64];
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const long long end = Now(CLOCK_MONOTONIC);
        const int length = snprintf(line, sizeof line, "%lld %lld\n", start, end);
        if (fd < 0 || write(fd, line, (size_t)length) != length)
            return 1;
        close(fd);
    }
    return 0;
}
