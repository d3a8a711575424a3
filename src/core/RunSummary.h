// What a run came to, file by file, for the summary the window shows when it ends: how many files
// were encoded, failed and skipped, what became of their sources, where the MP3s are, and which
// listed files are gone since they were encoded.
#pragma once

#include "core/RunRecord.h"

#include <QString>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunSummary {
    int encoded = 0;
    int failed =
        0; // the encoder failed, or the file was not started since its MP3 would replace one of the run
    int skipped = 0; // skipped or stopped by the user, kept at the question before the run, or never started
    std::vector<std::string> skippedByUser; // with "Skip file"
    std::vector<std::string> stopped;       // running when "Stop encoding" was pressed
    int keptExisting = 0;                   // not started: the user kept the MP3 already there
    int notStarted = 0;                     // not reached: the run was stopped, or an encoder could not start
    // With "delete" on: the encoded files whose source was deleted, and those kept.
    bool deletesSources = false;
    int sourcesDeleted = 0;
    int sourcesKept = 0;
    // With "delete" on, the encoded files whose source is gone, in the order they ended.
    std::vector<std::string> deletedSources;
    // The folder of the first MP3 the run wrote; empty when it wrote none.
    std::string mp3Folder;
};

// Puts together what the run came to and the list as it is now (entries the run never took count
// as not started).
RunSummary SummariseRun(const RunRecord& record, const std::vector<std::string>& entries);

// The summary's text: the counts, then why files were skipped, then `report` (the failures with
// their reasons, the MP3s kept, the notes), then the files that are gone.
QString RunSummaryText(const RunSummary& summary, const QString& report);

// A file that a killed encoder may have left half-written: the MP3 of `source`, when it is a
// regular file written since `since` and the source still exists (an encoder deletes the source
// only after its MP3 is complete). Removes it and answers whether it did.
bool RemoveHalfWritten(const std::string& source, const OutputLayout& layout,
                       std::filesystem::file_time_type since);

// Removes what a bundled encoder killed while writing `mp3` left of it: its hidden temporary beside it
// (".NAME.gogo-XXXXXX", as the encoder names it where the file system has no unnamed files), only
// when provably that: this user's regular file, still marked unfinished, locked by no running
// encoder. Answers how many it removed.
int RemoveKilledTemporary(const std::string& mp3);

// Whether the MP3 of `source` is a regular file written since `since`.
bool Mp3WrittenSince(const std::string& source, const OutputLayout& layout,
                     std::filesystem::file_time_type since);

// Whether nothing is at `path` any more (a link counts as something).
bool SourceGone(const std::string& path);
