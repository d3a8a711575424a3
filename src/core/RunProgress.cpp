/*
 * Turns a position in the list into a fraction of the whole run, weighing entries by seconds of
 * audio. Running sums of the weights are built once per list state, by Measure or from weights
 * handed to Weighed, and the queries take differences of them.
 */
#include "core/RunProgress.h"

#include "core/ListEntries.h"

#include "core/SoundSource.h"

#include <algorithm>

namespace {

// A second of 16-bit stereo at 44.1 kHz: what a WAV file mostly holds.
constexpr double kCdBytesPerSecond = 44100.0 * 2 * 2;

} // namespace

double RunProgress::Weight(const std::string& path)
{
    const SoundSource source = ProbeSoundSource(path);
    if (source.seconds > 0)
        return source.seconds;
    // Without a known length the size stands in: 1,764,000 bytes weigh 10 seconds.
    return source.bytes / kCdBytesPerSecond;
}

double RunProgress::Fraction(const ListEntries& entries, int index, double fileFraction)
{
    const int count = entries.Count();
    if (count == 0 || index < 0)
        return 0;
    // An index past the end counts as the last entry, which keeps the reads of `before` in range.
    index = std::min(index, count - 1);
    fileFraction = std::clamp(fileFraction, 0.0, 1.0);
    Measure(entries);
    const double total = before[size_t(count)];
    // When nothing has weight, entries count equally, which also avoids dividing by zero.
    if (total <= 0)
        return (index + fileFraction) / count;
    const double own = before[size_t(index) + 1] - before[size_t(index)];
    // For weights 60, 180 and 60, `before` is 0, 60, 240, 300; halfway through the second entry
    // gives (60 + 90) / 300 = 0.5.
    return std::clamp((before[size_t(index)] + own * fileFraction) / total, 0.0, 1.0);
}

double RunProgress::Share(const ListEntries& entries, int index)
{
    const int count = entries.Count();
    if (index < 0 || index >= count)
        return 0;
    Measure(entries);
    const double total = before[size_t(count)];
    if (total <= 0)
        return 1.0 / count;
    return (before[size_t(index) + 1] - before[size_t(index)]) / total;
}

double RunProgress::Seconds(const ListEntries& entries, int index)
{
    if (index < 0 || index >= entries.Count())
        return 0;
    Measure(entries);
    return before[size_t(index) + 1] - before[size_t(index)];
}

void RunProgress::Weighed(const ListEntries& entries, const std::vector<double>& given)
{
    // Weights are matched by index, so a count that differs from the list's is ignored and the
    // present sums stay.
    if (int(given.size()) != entries.Count())
        return;
    measured = &entries;
    generation = entries.Generation();
    before.assign(given.size() + 1, 0);
    for (size_t i = 0; i < given.size(); ++i)
        before[i + 1] = before[i] + given[i];
}

void RunProgress::Measure(const ListEntries& entries)
{
    const int count = entries.Count();
    if (measured != &entries || generation != entries.Generation()) {
        measured = &entries;
        generation = entries.Generation();
        before.assign(size_t(count) + 1, 0);
        for (int i = 0; i < count; ++i) {
            const std::string& path = entries.At(i);
            // Weights are kept by path, so after an edit only paths not met here before are
            // probed, and a repeated path is probed once.
            auto found = weights.find(path);
            if (found == weights.end())
                found = weights.emplace(path, Weight(path)).first;
            before[size_t(i) + 1] = before[size_t(i)] + found->second;
        }
    }
}

double RunProgress::SecondsLeft(double elapsedSeconds, double fraction)
{
    // Below a few percent, or in the first seconds, the pace says little yet.
    if (fraction < 0.02 || elapsedSeconds < 2)
        return -1;
    // Assumes the pace so far holds: 30 seconds at 0.25 leave 30 * 0.75 / 0.25 = 90.
    return elapsedSeconds * (1 - fraction) / fraction;
}
