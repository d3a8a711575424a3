// Which field of the source goes into which frame of ID3v2.3: the table, in the order the frames
// are written, and what it cannot place.
#pragma once

#include "Id3Tag.h"

#include <string>

namespace gogo {

// The frames for the fields of tags, each value checked by the parsers of Id3Values; a field no frame
// carries is named in one warning.
void addFields(const SourceTags& tags, PreparedTag& tag);

// A frame as warnings name it ("title", "track number").
std::string spokenName(const Id3Frame& frame);

} // namespace gogo
