/*
 * Counts anew from the record's lists on each call; the failures, unlike the ended files, also
 * hold those never started.
 */
#include "core/RunRecord.h"

#include <algorithm>

int RunRecord::Encoded() const
{
    return int(std::count_if(ended.begin(), ended.end(),
                             [](const auto& file) { return file.second == FileEnd::Encoded; }));
}

int RunRecord::Failed() const
{
    return int(std::count_if(failures.begin(), failures.end(),
                             [](const EncodeFailure& failure) { return !failure.keptExisting; }));
}
