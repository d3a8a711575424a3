// What the user is told about the files of a run that failed.
#pragma once

#include "core/EncodeQueue.h"

#include <QString>

#include <vector>

// How an encoder ended: "exit status N" or "killed by signal N (NAME)".
QString HowItEnded(int exitStatus, int termSignal);

// Why one file failed: the encoder's own words where it gave some, else how it ended.
QString FailureReason(const EncodeFailure& failure);

// The text of "EncodeErrors": a line per failed file (the first twenty, then how many more).
QString EncodeErrorsText(const std::vector<EncodeFailure>& failures);
