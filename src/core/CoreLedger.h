// The cores of a run that shares them among its encoders, as one account: each encoder starts on
// its own threads and is given further cores to draw; what it leaves undrawn is taken back, and
// everything it held comes back when it ends. What is busy is worked out here alone, and nothing
// is ever given beyond the run's cores.
#pragma once

#include <vector>

class CoreLedger {
public:
    explicit CoreLedger(int runCores = 0) : cores(runCores) {}

    int Cores() const { return cores; }
    // The cores the encoders hold: their own threads and the cores given and not taken back.
    int Busy() const;
    int Free() const { return cores - Busy(); }
    // The most that were ever busy at once.
    int Peak() const { return peak; }

    // Encoder `id` starts on `threads` (taken from what is free, at most all of it); answers how many
    // it got.
    int Open(long id, int threads);
    // Gives encoder `id` up to `count` further cores, within what is free; answers how many.
    int Give(long id, int count);
    // `count` cores given to encoder `id` came back undrawn: it has no use for more.
    void TakenBack(long id, int count);
    // Encoder `id` ended: what it held is free again.
    void Close(long id);

    // What encoder `id` holds (threads and given), whether it left cores undrawn, and the cores
    // it was given beyond its threads; 0 and false for one not open.
    int Held(long id) const;
    int Given(long id) const;
    bool Full(long id) const;

private:
    struct Account {
        long id = 0;
        int threads = 0;
        int given = 0;
        bool full = false;
    };
    Account* Find(long id);
    const Account* Find(long id) const;

    int cores = 0;
    int peak = 0;
    std::vector<Account> accounts; // no more than the cores: a lookup is a short walk
};
