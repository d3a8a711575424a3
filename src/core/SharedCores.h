// A run that shares the machine's cores among the bundled encoders it runs at once: how many cores
// there are, how many a file can put to use, and who gets the free ones: the earliest files first,
// so that files end about in list order while short ones still encode side by side.
#pragma once

#include <vector>

// The cores this process may use: its affinity mask, capped by its cgroup's quota; at least 1.
int UsableCores();

// The cores the bundled encoder puts to good use on a file of `seconds`: one for each of the longest
// segments it cuts a file into (about 40 s), at least 1 (also for a file of unknown length), at most
// `cores`. Shorter segments would let it use more, each join costing a larger part of its work.
int CoresForLength(double seconds, int cores);

// Files at least this long are cut for the cores, earliest first, however many wait after them:
// they take long enough that ending them in list order matters. Shorter ones encode side by side
// on one core each, which costs no join; once no file waits, they too are given the cores freed,
// earliest first.
inline constexpr double kLongFileSeconds = 300;

// The cores a file of `seconds` starts on when `free` cores are free and `untaken` files (it
// included) wait: a long one as many as it can use, of those free, but never one alone while others
// run (`othersRunning`) and will give theirs back; a shorter one a single core. 0: wait.
int StartingCores(double seconds, int untaken, int free, bool othersRunning, int cores);

// What a running file that started on `startedOn` can take in all while `untaken` files wait: a long
// one what its length can use; a shorter one no more while a file waits for the core (started on one
// thread with cores to draw, the encoder cuts it as for every core, so it can take them later).
int RunningCores(double seconds, int startedOn, int untaken, int cores);

// One file of a run that shares the cores: those it holds and those it can use.
struct FileCores {
    int held = 0;
    int usable = 1;
};

// Shares `free` cores among `files` (in list order: the running ones, then those waiting) earliest
// first: each gets what it can use beyond what it holds before a later one gets any. Answers how
// many each gets.
std::vector<int> ShareInListOrder(const std::vector<FileCores>& files, int free);
