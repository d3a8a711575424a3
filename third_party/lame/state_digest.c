/* A digest of everything in libmp3lame's internal state that decides what it writes from here on, and
 * nothing else: compiled with LAME's own sources so that it reads lame_internal_flags as this build
 * lays it out. Two encoders are compared after the same samples; each field below is in or out for the
 * reason given. Anything left in that need not be only delays the moment two encoders compare equal;
 * anything left out that is read later could give a false "equal", so where in doubt it is in.
 *
 * Out:
 * - counters: frame_number, the histograms, bs.totbit and the header ring's absolute indices (only
 *   positions relative to totbit and w_ptr are hashed);
 * - what only the Info tag reads: VBR_seek_table, nMusicCRC, ReplayGain (sv_rpg, ov_rpg), the id3 spec;
 * - pointers and callbacks; constants fixed at start from the settings (cd_psy, CPU_features);
 * - in_buffer_*: scratch, filled afresh on every call;
 * - nb_s1, nb_s2: psymodel.c writes them and never reads them;
 * - gr_info's width, window and energy_above_cutoff past what the granule set (init_outer_loop sets
 *   width/window up to the last band of its block type, calc_xmin energy_above_cutoff up to psymax):
 *   the tails are stale from an earlier short block and never read;
 * - mfbuf past mf_size: stale samples, overwritten before being read;
 * - ancillary_flag: it only decides the values of stuffing bits, which the segments' repacker writes
 *   with a phase of its own;
 * - the resampler (inbuf_old, blackfilt): an encoder that resamples is refused instead. */
#ifdef HAVE_CONFIG_H
#include <config.h>
#endif

#include "state_digest.h"

#include "lame.h"
#include "machine.h"
#include "encoder.h"
#include "util.h"
#include "lame_global_flags.h"

#include <string.h>

/* XXH64's round over four lanes (256 bits of state), finished twice with different seeds into a
 * 128-bit digest; streamed. */
typedef struct {
    uint64_t acc[4];
    unsigned char pending[32];
    size_t pendingBytes;
    uint64_t total;
} Hasher;

static const uint64_t prime1 = 0x9E3779B185EBCA87ULL;
static const uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
static const uint64_t prime3 = 0x165667B19E3779F9ULL;
static const uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
static const uint64_t prime5 = 0x27D4EB2F165667C5ULL;

static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

static uint64_t round64(uint64_t acc, uint64_t input)
{
    acc += input * prime2;
    return rotl(acc, 31) * prime1;
}

static void hasherInit(Hasher* h)
{
    h->acc[0] = prime1 + prime2;
    h->acc[1] = prime2;
    h->acc[2] = 0;
    h->acc[3] = (uint64_t)0 - prime1;
    h->pendingBytes = 0;
    h->total = 0;
}

static void stripe(Hasher* h, const unsigned char* p)
{
    uint64_t w[4];
    memcpy(w, p, sizeof w);
    for (int i = 0; i < 4; ++i)
        h->acc[i] = round64(h->acc[i], w[i]);
}

static void put(Hasher* h, const void* data, size_t size)
{
    const unsigned char* p = data;
    h->total += size;
    if (h->pendingBytes) {
        size_t take = 32 - h->pendingBytes;
        if (take > size)
            take = size;
        memcpy(h->pending + h->pendingBytes, p, take);
        h->pendingBytes += take;
        p += take;
        size -= take;
        if (h->pendingBytes < 32)
            return;
        stripe(h, h->pending);
        h->pendingBytes = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        stripe(h, p);
    memcpy(h->pending, p, size);
    h->pendingBytes = size;
}

static void putInt(Hasher* h, int value) { put(h, &value, sizeof value); }

static uint64_t mergeRound(uint64_t acc, uint64_t value)
{
    acc ^= round64(0, value);
    return acc * prime1 + prime4;
}

/* One 64-bit half of the digest: every lane and the unfinished stripe mixed in, the halves differing
 * in seed and in the lanes' order. */
static uint64_t finish(const Hasher* h, int set)
{
    const uint64_t* a = h->acc;
    const uint64_t seed = set ? prime3 : prime5;
    uint64_t x = seed + rotl(a[set ? 3 : 0], 1) + rotl(a[set ? 2 : 1], 7) + rotl(a[set ? 1 : 2], 12) +
                 rotl(a[set ? 0 : 3], 18);
    for (int i = 0; i < 4; ++i)
        x = mergeRound(x, a[set ? 3 - i : i] ^ seed);
    x += h->total;
    unsigned char tail[32] = {0};
    memcpy(tail, h->pending, h->pendingBytes);
    for (size_t i = 0; i < (h->pendingBytes + 7) / 8; ++i) {
        uint64_t w;
        memcpy(&w, tail + 8 * i, 8);
        x ^= round64(0, w ^ seed);
        x = rotl(x, 27) * prime1 + prime4;
    }
    x ^= x >> 33;
    x *= prime2;
    x ^= x >> 29;
    x *= prime3;
    x ^= x >> 32;
    return x;
}

/* A granule's side info: every field init_outer_loop and the quantizer set afresh, each array as far
 * as this granule set it. */
static void putGranule(Hasher* h, const gr_info* gi)
{
    put(h, gi->xr, sizeof gi->xr);
    put(h, gi->l3_enc, sizeof gi->l3_enc);
    put(h, gi->scalefac, sizeof gi->scalefac);
    put(h, &gi->xrpow_max, sizeof gi->xrpow_max);
    /* part2_3_length through sfbdivide: ints, one after another */
    put(h, &gi->part2_3_length, (size_t)((const char*)&gi->width - (const char*)&gi->part2_3_length));
    int setBands = SBMAX_l;
    if (gi->block_type == SHORT_TYPE) {
        const int shortEnd = gi->sfb_lmax + 3 * (SBMAX_s - gi->sfb_smin);
        if (shortEnd > setBands)
            setBands = shortEnd;
    }
    if (setBands > SFBMAX)
        setBands = SFBMAX;
    put(h, gi->width, (size_t)setBands * sizeof gi->width[0]);
    put(h, gi->window, (size_t)setBands * sizeof gi->window[0]);
    putInt(h, gi->count1bits);
    /* a pointer into one of LAME's static tables, the same in every encoder of this process */
    put(h, &gi->sfb_partition_table, sizeof gi->sfb_partition_table);
    put(h, gi->slen, sizeof gi->slen);
    putInt(h, gi->max_nonzero_coeff);
    int psymax = gi->psymax;
    if (psymax < 0)
        psymax = 0;
    if (psymax > SFBMAX)
        psymax = SFBMAX;
    put(h, gi->energy_above_cutoff, (size_t)psymax);
}

int lame_state_digest(const lame_global_flags* gfp, lame_state_digest_t* digest)
{
    if (!gfp || !digest)
        return -1;
    const lame_internal_flags* gfc = gfp->internal_flags;
    if (!gfc || gfc->class_id != LAME_ID || gfc->lame_init_params_successful <= 0 || !gfc->ATH)
        return -1;
    const SessionConfig_t* cfg = &gfc->cfg;
    if (cfg->samplerate_in != cfg->samplerate_out)
        return -1;

    Hasher h;
    hasherInit(&h);

    /* the settings, and which one-time steps have run */
    put(&h, cfg, sizeof *cfg);
    putInt(&h, gfc->lame_encode_frame_init);
    putInt(&h, gfc->iteration_init_init);
    put(&h, &gfc->scalefac_band, sizeof gfc->scalefac_band);

    /* the bit buffer not yet handed out, and where the next bits go */
    const Bit_stream_struc* bs = &gfc->bs;
    putInt(&h, bs->buf_byte_idx);
    putInt(&h, bs->buf_bit_idx);
    if (bs->buf_byte_idx >= 0)
        put(&h, bs->buf, (size_t)bs->buf_byte_idx + 1);

    /* the header ring, relative to the bits written: from the last header written (compute_flushbits
     * reads its timing) to the one the next frame fills (its timing is set ahead) */
    const EncStateVar_t* esv = &gfc->sv_enc;
    const int queued = (esv->h_ptr - esv->w_ptr) & (MAX_HEADER_BUF - 1);
    putInt(&h, queued);
    for (int i = -1; i <= queued; ++i) {
        const int at = (esv->w_ptr + i) & (MAX_HEADER_BUF - 1);
        putInt(&h, esv->header[at].write_timing - bs->totbit);
        if (i >= 0 && i < queued) {
            putInt(&h, esv->header[at].ptr);
            put(&h, esv->header[at].buf, (size_t)cfg->sideinfo_len);
        }
    }

    /* side info of the last frame */
    const III_side_info_t* side = &gfc->l3_side;
    putInt(&h, side->main_data_begin);
    putInt(&h, side->private_bits);
    putInt(&h, side->resvDrain_pre);
    putInt(&h, side->resvDrain_post);
    put(&h, side->scfsi, sizeof side->scfsi);
    for (int gr = 0; gr < 2; ++gr)
        for (int ch = 0; ch < 2; ++ch)
            putGranule(&h, &side->tt[gr][ch]);

    /* the psychoacoustic model's memory */
    const PsyStateVar_t* psy = &gfc->sv_psy;
    put(&h, psy->nb_l1, sizeof psy->nb_l1);
    put(&h, psy->nb_l2, sizeof psy->nb_l2);
    put(&h, psy->thm, sizeof psy->thm);
    put(&h, psy->en, sizeof psy->en);
    put(&h, psy->loudness_sq_save, sizeof psy->loudness_sq_save);
    put(&h, psy->tot_ener, sizeof psy->tot_ener);
    put(&h, psy->last_en_subshort, sizeof psy->last_en_subshort);
    put(&h, psy->last_attacks, sizeof psy->last_attacks);
    put(&h, psy->blocktype_old, sizeof psy->blocktype_old);
    put(&h, gfc->ov_psy.loudness_sq, sizeof gfc->ov_psy.loudness_sq);

    /* the filterbank's overlap, the pre-echo filter, padding, the reservoir */
    put(&h, esv->sb_sample, sizeof esv->sb_sample);
    put(&h, esv->amp_filter, sizeof esv->amp_filter);
    put(&h, esv->itime, sizeof esv->itime);
    put(&h, esv->pefirbuf, sizeof esv->pefirbuf);
    putInt(&h, esv->frac_SpF);
    putInt(&h, esv->slot_lag);
    putInt(&h, esv->ResvSize);
    putInt(&h, esv->ResvMax);

    /* the samples taken in and not yet encoded */
    putInt(&h, esv->mf_samples_to_encode);
    putInt(&h, esv->mf_size);
    if (esv->mf_size > 0 && esv->mf_size <= MFSIZE)
        for (int ch = 0; ch < cfg->channels_out; ++ch)
            put(&h, esv->mfbuf[ch], (size_t)esv->mf_size * sizeof esv->mfbuf[ch][0]);

    /* the last frame's choices the next one starts from */
    const EncResult_t* eov = &gfc->ov_enc;
    putInt(&h, eov->bitrate_index);
    putInt(&h, eov->padding);
    putInt(&h, eov->mode_ext);
    putInt(&h, eov->encoder_delay);

    /* the quantizer's search state, and the threshold of hearing with its adjustment */
    put(&h, &gfc->sv_qnt, sizeof gfc->sv_qnt);
    put(&h, gfc->ATH, sizeof *gfc->ATH);

    digest->word[0] = finish(&h, 0);
    digest->word[1] = finish(&h, 1);
    return 0;
}
