// What a run came to, kept in one place: how each file it took ended, why those that failed did,
// what the encoded ones had to say, which sources were deleted, where the MP3s went and when it
// ran. The queue fills it in as the run goes and hands it over at the end; the window, the summary,
// the notification and the report only read it.
#pragma once

#include "core/OutputLayout.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An encoder of the run that did not finish its file, as the report names it.
struct EncodeFailure {
    std::string path;
    std::string commandLine; // the readable form
    int exitStatus = 0;
    int termSignal = 0;
    std::string reason;        // why, in the encoder's own words; empty when it said nothing
    bool wouldReplace = false; // not started: its MP3 would replace one this run wrote
    bool keptExisting = false; // not started: the user chose to keep the MP3 already there
};

// What the user is told of a file that was encoded: the encoder's warnings, and whether its source
// was kept although "delete" was on (only uncompressed sources are deleted).
struct EncodeNote {
    std::string path;
    std::vector<std::string> warnings; // in the encoder's own words
    bool sourceKept = false;
};

// How a file the run started came to its end. Skipped and Stopped: its encoder was ended before it
// finished the file; one that finished first counts as encoded.
enum class FileEnd { Encoded, Failed, Skipped, Stopped };

struct RunRecord {
    // Of the failures after the first this many only the file and how it ended are kept (no command
    // line, no reason): a run of a million failing files holds no more of their words than its report
    // shows.
    static constexpr size_t kWordsKept = 1000;

    // The files the run started and how each ended, in list order.
    std::vector<std::pair<std::string, FileEnd>> ended;
    // The files that failed or were passed over (kept, or would replace an MP3 of the run), in list
    // order.
    std::vector<EncodeFailure> failures;
    // The encoded files with something to say, in list order.
    std::vector<EncodeNote> notes;
    // With "delete" on: the encoded files whose source is gone since, in list order.
    std::vector<std::string> deletedSources;
    // Where each MP3 went: beside its source, in the output folder, or there in its source's folders.
    std::shared_ptr<const OutputLayout> layout = std::make_shared<const OutputLayout>();
    bool deletesSources = false;
    // When it started (a file written since then was written by the run), and how long it took.
    std::filesystem::file_time_type started;
    double seconds = 0;

    int Encoded() const;
    // Failures proper: not the files whose MP3 the user kept.
    int Failed() const;
};
