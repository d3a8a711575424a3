/* A digest of what in a libmp3lame 3.100 encoder decides its future output (ours, not LAME's). */
#ifndef TARNWICK_LAME_STATE_DIGEST_H
#define TARNWICK_LAME_STATE_DIGEST_H

#include <lame/lame.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint64_t word[2];
} lame_state_digest_t;

/* Two encoders of this build, given the same settings, with equal digests after the same samples write
 * the same bytes from here on for the same further samples, except the stuffing bits' values. 0 on
 * success; -1 for an encoder not initialised or one that resamples (its resampler is not digested). */
int lame_state_digest(const lame_global_flags* gfp, lame_state_digest_t* digest);

#ifdef __cplusplus
}
#endif

#endif
