// A run that shares the machine's cores among the bundled encoders it runs at once: how many cores
// there are, and how many threads the next file gets so that every core stays busy to the run's
// end. Lengths are shares of the run (0 to 1); a thread is taken to encode a share in the same time
// whichever file it is, so only ratios matter.
#pragma once

#include <vector>

// The cores this process may use: its affinity mask, capped by its cgroup's quota; at least 1.
int UsableCores();

// An encoder of the run that is still working.
struct RunningShare {
    double left = 0; // its share not yet encoded
    int threads = 1;
};

// The threads a file of share `next` should have, cores free or not: enough to end about when the
// whole run can.
int ThreadsWanted(double next, double waiting, const std::vector<RunningShare>& running, int cores);

// Threads for a file of share `next` when `waiting` (next included) is the share of the files not
// yet started and `running` are working on `cores` cores; 0: wait until some of them end. The
// threads given never add up to more than `cores`. Each file gets enough threads to end about when
// the whole run can; where fewer cores are free than that, it starts on those unless waiting for the
// others to end would make it end sooner.
int ThreadsForNext(double next, double waiting, const std::vector<RunningShare>& running, int cores);
