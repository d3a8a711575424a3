// One encode: the sound file in, the MP3 out.
#pragma once

#include "Options.h"

namespace gogo {

// Encodes options.input as the options say, with warnings, errors and progress on standard error.
// Returns the exit status: 0 when the MP3 is complete and in place, 1 otherwise.
int encode(const Options& options);

} // namespace gogo
