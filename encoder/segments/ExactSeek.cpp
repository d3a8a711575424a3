#include "ExactSeek.h"

namespace gogo {

bool seeksExactly(const SF_INFO& info)
{
    if (!info.seekable)
        return false;
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_OGG:  // libsndfile 1.2's Vorbis seek gives other samples near the end
    case SF_FORMAT_MPEG: // mpg123 rebuilds the bit reservoir and filter state from a guessed run-up
        return false;
    default:
        break;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    // Each block starts from a predictor state of its own.
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return true;
    default:
        return false;
    }
}

} // namespace gogo
