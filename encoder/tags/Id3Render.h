// The frames of a prepared tag as TagLib renders them in ID3v2.3.
#pragma once

#include "Id3Tag.h"

#include <id3v2frame.h>
#include <memory>

namespace gogo {

// TagLib leaves room after the frames, so that a tagger can change the tag without moving the music.
constexpr size_t taglibPadding = 1024;

std::unique_ptr<TagLib::ID3v2::Frame> taglibFrame(const Id3Frame& frame);
std::unique_ptr<TagLib::ID3v2::Frame> taglibPicture(const Id3Picture& picture);

} // namespace gogo
