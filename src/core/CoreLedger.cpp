/*
 * Keeps one account per open encoder and sums them afresh whenever busy cores are asked for, so no
 * running total can drift from the accounts.
 */
#include "core/CoreLedger.h"

#include <algorithm>

int CoreLedger::Busy() const
{
    int busy = 0;
    for (const Account& account : accounts)
        busy += account.threads + account.given;
    return busy;
}

// The pointer goes into the vector: do not hold it across Open or Close, which may move the
// accounts.
CoreLedger::Account* CoreLedger::Find(long id)
{
    const auto found =
        std::find_if(accounts.begin(), accounts.end(), [id](const Account& a) { return a.id == id; });
    return found == accounts.end() ? nullptr : &*found;
}

const CoreLedger::Account* CoreLedger::Find(long id) const
{
    return const_cast<CoreLedger*>(this)->Find(id);
}

int CoreLedger::Open(long id, int threads)
{
    if (Find(id))
        return 0;
    // With 8 cores and 6 busy, asking for 4 gets 2. The inner max keeps clamp's upper bound from
    // falling below its lower one, which would be undefined.
    const int got = std::clamp(threads, 0, std::max(0, Free()));
    accounts.push_back({id, got, 0, false});
    peak = std::max(peak, Busy());
    return got;
}

int CoreLedger::Give(long id, int count)
{
    Account* account = Find(id);
    if (!account)
        return 0;
    const int got = std::clamp(count, 0, std::max(0, Free()));
    account->given += got;
    peak = std::max(peak, Busy());
    return got;
}

void CoreLedger::TakenBack(long id, int count)
{
    Account* account = Find(id);
    if (!account || count <= 0)
        return;
    // Only given cores shrink, never the encoder's own threads: 1 thread and 3 given, less 2,
    // leaves 2 held.
    account->given = std::max(0, account->given - count);
    // Stays set until Close; Give does not check it, so callers ask Full first.
    account->full = true;
}

void CoreLedger::Close(long id)
{
    std::erase_if(accounts, [id](const Account& a) { return a.id == id; });
}

int CoreLedger::Held(long id) const
{
    const Account* account = Find(id);
    return account ? account->threads + account->given : 0;
}

int CoreLedger::Given(long id) const
{
    const Account* account = Find(id);
    return account ? account->given : 0;
}

bool CoreLedger::Full(long id) const
{
    const Account* account = Find(id);
    return account && account->full;
}
