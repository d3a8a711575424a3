// For the digest's tests: one field of a libmp3lame encoder's internal state changed, as LAME's own
// headers lay it out.
#pragma once

#include <lame/lame.h>

#ifdef __cplusplus
extern "C" {
#endif

enum LameStateField {
    LAME_POKE_ATH_ADJUST_FACTOR, // decides: the threshold of hearing's adjustment
    LAME_POKE_RESERVOIR,         // decides: ResvSize
    LAME_POKE_MFBUF_LAST,        // decides: the last sample taken in and not yet encoded
    LAME_POKE_SLOT_LAG,          // decides: the padding accumulator
    LAME_POKE_FRAME_NUMBER,      // not: a counter
    LAME_POKE_ANCILLARY_FLAG,    // not: the stuffing bits' phase
    LAME_POKE_NB_S1,             // not: written, never read
    LAME_POKE_MUSIC_CRC,         // not: only the Info tag reads it
    LAME_POKE_MFBUF_STALE,       // not: a sample past those taken in
};

// 0 on success.
int lame_state_poke(lame_global_flags* gfp, enum LameStateField field);

#ifdef __cplusplus
}
#endif
