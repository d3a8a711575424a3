// The module the encoder loads for a source with tags: TagLib's reading and writing behind one call.
#include "Id3Tag.h"

#include <new>

extern "C" __attribute__((visibility("default"))) void gogo_make_id3v2_tag_v1(const gogo::TagRequest* request,
                                                                              gogo::TagResult* result)
{
    try {
        *result = gogo::makeId3v2Tag(*request);
    } catch (const std::bad_alloc&) {
        *result = {{}, {"its metadata is too large to read; the MP3 has no tag from it"}};
    } catch (...) {
        *result = {{}, {"its metadata cannot be read; the MP3 has no tag from it"}};
    }
}
