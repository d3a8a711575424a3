// How far a run has come: each entry weighs its length of audio, so a long file moves the run bar
// as much as it takes, and a guess at the time left from the pace so far.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class ListEntries;

class RunProgress {
public:
    // Seconds of audio in the file, from its header; where no header can be read, its size as
    // seconds of CD audio; 0 for a file that is not there and for anything but a regular file (a
    // FIFO or a device is never opened: that could hold the window until it answered).
    static double Weight(const std::string& path);

    // The part of the run done, 0 to 1, while entry `index` is `fileFraction` done (0 to 1).
    // Entries weigh alike where none weighs anything.
    double Fraction(const ListEntries& entries, int index, double fileFraction);

    // The part of the whole list's length that entry `index` is, 0 to 1; entries weigh alike where
    // none weighs anything.
    double Share(const ListEntries& entries, int index);

    // Entry `index`'s seconds of audio, as Weight measured them; 0 outside the list.
    double Seconds(const ListEntries& entries, int index);

    // Takes each entry's weight as measured beforehand, off the window's thread: `given[i]` is that
    // of entry `i` of `entries` as they are now. Without them, the first question measures every
    // entry.
    void Weighed(const ListEntries& entries, const std::vector<double>& given);

    // Seconds left at the pace so far; negative while too little is done to tell.
    static double SecondsLeft(double elapsedSeconds, double fraction);

private:
    void Measure(const ListEntries& entries);

    std::unordered_map<std::string, double> weights; // by path: a file is measured once
    std::vector<double> before;                      // weight of all entries before each index
    unsigned long generation = ~0ul;
    const ListEntries* measured = nullptr;
};
