// The checks before a run, over the whole list at once: which entries would write one MP3, which
// MP3s are there already, and which names the output folder's file system cannot hold. Each is one
// pass with sets, never a walk of the list per entry, so that a list of a million entries is
// checked in about the time its file takes to read; they run off the window's thread, telling how
// far they are and stopping when asked.
#pragma once

#include "core/OutputLayout.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct RunCheckResult {
    std::vector<OutputCollision> collisions;
    // The entries whose MP3 is there already (anything at its name, a dangling link too), in list
    // order; only looked for when nothing collides.
    std::vector<size_t> existing;
    // The names the run would make in the output folder that its file system cannot hold, each
    // once, in list order.
    std::vector<std::string> unwritable;
    bool cancelled = false;
};

// How far the checks are: each entry counts once a check (CheckRun makes two), and once more for
// whatever its caller adds.
struct RunCheckProgress {
    std::atomic<size_t> done{0};
    std::atomic<bool> cancel{false};
};

// Whether a FAT or exFAT file system can hold `name`: none of : ? " * < > | \ or a control
// character, no dot or space at its end, and UTF-8 throughout.
bool FitsFatName(std::string_view name);

// `fatNames`: the output folder's file system is FAT or exFAT. `progress` may be null.
RunCheckResult CheckRun(const std::vector<std::string>& entries, const OutputLayout& layout, bool fatNames,
                        RunCheckProgress* progress = nullptr);

// Each entry's seconds of audio as the run bar weighs it (RunProgress::Weight), in list order,
// counting each entry once in `progress`. That is a look at every file, which waits on the disk more
// than on the processor: up to `threads` look at once. Once cancelled, what is left weighs 0.
std::vector<double> WeighEntries(const std::vector<std::string>& entries, int threads,
                                 RunCheckProgress* progress = nullptr);
