// What the user is told about the files of a run: those that failed or were not encoded, and
// those encoded with something to say.
#pragma once

#include "core/RunRecord.h"

#include <QString>

#include <vector>

// How an encoder ended: "exit status N" or "killed by signal N (NAME)".
QString HowItEnded(int exitStatus, int termSignal);

// Why one file failed: the encoder's own words where it gave some, else how it ended.
QString FailureReason(const EncodeFailure& failure);

// What one encoded file's note says: its warnings, one a line, and whether its source was kept.
QString NoteText(const EncodeNote& note);

// Whether the run's report tells of errors (a file failed, or was not encoded because its MP3 would
// replace one the run wrote), rather than only of files kept or encoded with notes.
bool ReportsErrors(const std::vector<EncodeFailure>& failures);

// The text of the run's report: a line per failed file, then the files whose MP3 was kept, then the
// encoded files' notes; each part the first twenty, then how many more. Empty when there is
// nothing to tell.
QString EncodeErrorsText(const std::vector<EncodeFailure>& failures,
                         const std::vector<EncodeNote>& notes = {});
