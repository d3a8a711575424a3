// A broken invariant stops the fuzzer as a crash, with the input that broke it.
#pragma once

#include <cstdlib>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}
