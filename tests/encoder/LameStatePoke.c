/*
 * Reaches through internal_flags into a live encoder and changes one chosen field in place, so
 * that two encoders fed the same differ there alone; -1 means nothing was changed.
 */
#ifdef HAVE_CONFIG_H
#include <config.h>
#endif

#include "LameStatePoke.h"

#include "lame.h"
#include "machine.h"
#include "encoder.h"
#include "util.h"
#include "lame_global_flags.h"

int lame_state_poke(lame_global_flags* gfp, enum LameStateField field)
{
    lame_internal_flags* gfc = gfp->internal_flags;
    if (!gfc || !gfc->ATH)
        return -1;
    EncStateVar_t* esv = &gfc->sv_enc;
    switch (field) {
    case LAME_POKE_ATH_ADJUST_FACTOR:
        gfc->ATH->adjust_factor *= 0.84f;
        return 0;
    case LAME_POKE_RESERVOIR:
        /* The reservoir is counted in bits, so this moves it by one whole byte. */
        esv->ResvSize += 8;
        return 0;
    case LAME_POKE_MFBUF_LAST:
        /* With mf_size 0 no sample is waiting, and the index below would be -1. */
        if (esv->mf_size < 1)
            return -1;
        esv->mfbuf[0][esv->mf_size - 1] += 1.0f;
        return 0;
    case LAME_POKE_SLOT_LAG:
        esv->slot_lag += 1;
        return 0;
    case LAME_POKE_FRAME_NUMBER:
        gfc->ov_enc.frame_number += 1000;
        return 0;
    case LAME_POKE_ANCILLARY_FLAG:
        esv->ancillary_flag ^= 1;
        return 0;
    case LAME_POKE_NB_S1:
        gfc->sv_psy.nb_s1[0][3] += 1.0f;
        return 0;
    case LAME_POKE_MUSIC_CRC:
        gfc->nMusicCRC ^= 0x5a5a;
        return 0;
    case LAME_POKE_MFBUF_STALE:
        /* Samples taken in fill 0 to mf_size - 1, so mf_size indexes the first stale one; at
           MFSIZE that index lies past the row's end. */
        if (esv->mf_size >= MFSIZE)
            return -1;
        esv->mfbuf[0][esv->mf_size] += 1.0f;
        return 0;
    }
    return -1;
}
