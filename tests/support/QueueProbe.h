// What tests read of a run's inner state, which the program itself never asks for.
#pragma once

#include "core/EncodeQueue.h"

#include <string>
#include <sys/types.h>

struct QueueProbe {
    // The first entry the run has not taken; 0 outside a run.
    static int NextIndex(const EncodeQueue& queue) { return queue.nextIndex; }
    // The process the run started last.
    static pid_t EncoderTeam(const EncodeQueue& queue) { return queue.encoderTeam; }
    static const std::string& GogoRef(const EncodeQueue& queue) { return queue.gogoRef; }
    static const std::string& OptionString(const EncodeQueue& queue) { return queue.optionString; }
    // The run's account of its cores.
    static const CoreLedger& Ledger(const EncodeQueue& queue) { return queue.ledger; }
    static int RunningCount(const EncodeQueue& queue) { return int(queue.running.size()); }
    // The shown file's progress, -1 while its encoder has told none.
    static int FileProgressPercent(const EncodeQueue& queue) { return queue.shownProgress; }
};
