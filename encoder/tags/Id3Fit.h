// Fitting a prepared tag into the most bytes it may take, and its fields into the most characters
// one carries; and how warnings name what is left out.
#pragma once

#include "Id3Tag.h"

#include <string>

namespace gogo {

// Leaves out the largest pictures and then cuts the longest texts until the whole tag, as TagLib
// renders it, takes at most `limit` bytes; one warning for each kind of loss.
void fitInto(size_t limit, PreparedTag& tag);

// Cuts each field beyond fieldCharactersLimit to it, with one warning for all.
void cutLongFields(PreparedTag& tag);

// A size as a warning gives it ("29 kB"), and a picture ("front cover picture of 29 kB").
std::string sizeText(size_t bytes);
std::string pictureName(const Id3Picture& picture);

} // namespace gogo
