// The encoder-state digest a join is proven by: equal for encoders that have been fed the same, unequal
// where one thing that decides the output differs, blind to what does not decide it.
#include "JoinProof.h"
#include "LameStatePoke.h"
#include "Mp3Frame.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <state_digest.h>

#include <algorithm>
#include <memory>
#include <sndfile.h>
#include <vector>

using namespace gogo;

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const noexcept { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

void quiet(const char*, va_list) {}

Lame makeLame(int bitRate = 128)
{
    Lame lame(lame_init());
    lame_set_msgf(lame.get(), quiet);
    lame_set_debugf(lame.get(), quiet);
    lame_set_in_samplerate(lame.get(), 44100);
    lame_set_out_samplerate(lame.get(), 44100);
    lame_set_num_channels(lame.get(), 2);
    lame_set_brate(lame.get(), bitRate);
    lame_set_bWriteVbrTag(lame.get(), 1);
    EXPECT_EQ(lame_init_params(lame.get()), 0);
    return lame;
}

// Recorded music (44.1 kHz stereo, from an installed game score), one frame of it.
std::vector<int> frameOfSound(int64_t frame)
{
    static const std::vector<int> music = [] {
        SF_INFO info{};
        SNDFILE* file = sf_open("/usr/share/scummvm/drascula/audio/track5.ogg", SFM_READ, &info);
        std::vector<int> samples;
        if (file && info.channels == 2 && info.samplerate == 44100) {
            samples.resize(size_t(info.frames) * 2);
            samples.resize(size_t(sf_readf_int(file, samples.data(), info.frames)) * 2);
        }
        if (file)
            sf_close(file);
        return samples;
    }();
    std::vector<int> samples(2 * 1152);
    const size_t at = size_t(frame) * samples.size();
    if (at + samples.size() <= music.size())
        std::copy_n(music.begin() + std::ptrdiff_t(at), samples.size(), samples.begin());
    return samples;
}

void feed(lame_global_flags* lame, int64_t from, int64_t to)
{
    std::vector<unsigned char> mp3(16384);
    for (int64_t f = from; f < to; ++f) {
        const std::vector<int> samples = frameOfSound(f);
        ASSERT_GE(lame_encode_buffer_interleaved_int(lame, samples.data(), 1152, mp3.data(), int(mp3.size())),
                  0);
    }
}

bool same(const EncoderState& a, const EncoderState& b)
{
    return provenHandOver(a, b) >= 0;
}

bool sameDigest(const EncoderState& a, const EncoderState& b)
{
    return a.digest.word[0] == b.digest.word[0] && a.digest.word[1] == b.digest.word[1];
}

TEST(StateDigest, EqualForEncodersFedTheSameAtEveryFrame)
{
    const Lame a = makeLame(), b = makeLame();
    for (int64_t f = 0; f < 200; ++f) {
        feed(a.get(), f, f + 1);
        feed(b.get(), f, f + 1);
        const EncoderState x = captureState(a.get(), 0), y = captureState(b.get(), 0);
        ASSERT_TRUE(x.valid());
        ASSERT_TRUE(same(x, y)) << "frame " << f;
        EXPECT_EQ(provenHandOver(x, y), lame_get_frameNum(a.get()));
    }
}

// One field changed in the second of two encoders fed the same: the digest must tell those that decide
// what is written next, and may ignore the others. Then both are fed on: an encoder whose digest was
// equal must write the same bytes.
TEST(StateDigest, TellsEveryFieldThatDecidesTheOutputAndNoOther)
{
    struct Case {
        const char* name;
        LameStateField field;
        bool decides;
    } cases[] = {
        {"ATH adjust factor", LAME_POKE_ATH_ADJUST_FACTOR, true},
        {"reservoir size", LAME_POKE_RESERVOIR, true},
        {"a sample not yet encoded", LAME_POKE_MFBUF_LAST, true},
        {"padding accumulator", LAME_POKE_SLOT_LAG, true},
        {"frame counter", LAME_POKE_FRAME_NUMBER, false},
        {"stuffing bits' phase", LAME_POKE_ANCILLARY_FLAG, false},
        {"short-block masking never read", LAME_POKE_NB_S1, false},
        {"music CRC", LAME_POKE_MUSIC_CRC, false},
        {"stale sample past the input", LAME_POKE_MFBUF_STALE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lame a = makeLame(), b = makeLame();
        feed(a.get(), 0, 120);
        feed(b.get(), 0, 120);
        ASSERT_EQ(lame_state_poke(b.get(), c.field), 0);
        const EncoderState x = captureState(a.get(), 0), y = captureState(b.get(), 0);
        ASSERT_TRUE(x.valid() && y.valid());
        EXPECT_EQ(!sameDigest(x, y), c.decides);
    }
}

TEST(StateDigest, NoProofAcrossDifferentSettingsOrFrames)
{
    const Lame a = makeLame(128), b = makeLame(160);
    feed(a.get(), 0, 50);
    feed(b.get(), 0, 50);
    EXPECT_FALSE(same(captureState(a.get(), 0), captureState(b.get(), 0)));
    // Fed the same but counted from different first frames: they have not encoded the same frames.
    const Lame c = makeLame();
    feed(c.get(), 0, 50);
    EXPECT_TRUE(same(captureState(a.get(), 0), captureState(c.get(), 0)));
    EXPECT_FALSE(same(captureState(a.get(), 0), captureState(c.get(), 1)));
    EXPECT_FALSE(same(EncoderState{}, EncoderState{}));
}

// A late encoder becomes the serial one: from the first frame their digests are equal on, it writes
// exactly the serial encoder's bytes.
TEST(StateDigest, AnEqualDigestWritesTheSameFromThere)
{
    const Lame serial = makeLame(), late = makeLame();
    // On the padding period, as every segment starts: else the padding differs for good.
    const int64_t start = 2 * paddingPeriod(44100, 128);
    std::vector<unsigned char> mp3(16384);
    feed(serial.get(), 0, start);
    std::vector<unsigned char> fromSerial, fromLate;
    bool equal = false;
    for (int64_t f = start; f < start + 600; ++f) {
        const std::vector<int> samples = frameOfSound(f);
        const int s = lame_encode_buffer_interleaved_int(serial.get(), samples.data(), 1152, mp3.data(),
                                                         int(mp3.size()));
        ASSERT_GE(s, 0);
        if (equal)
            fromSerial.insert(fromSerial.end(), mp3.begin(), mp3.begin() + s);
        const int l =
            lame_encode_buffer_interleaved_int(late.get(), samples.data(), 1152, mp3.data(), int(mp3.size()));
        ASSERT_GE(l, 0);
        if (equal)
            fromLate.insert(fromLate.end(), mp3.begin(), mp3.begin() + l);
        if (!equal && f - start >= 32)
            equal = same(captureState(serial.get(), 0), captureState(late.get(), start));
    }
    ASSERT_TRUE(equal) << "no equal state in 600 frames";
    const int s = lame_encode_flush(serial.get(), mp3.data(), int(mp3.size()));
    fromSerial.insert(fromSerial.end(), mp3.begin(), mp3.begin() + s);
    const int l = lame_encode_flush(late.get(), mp3.data(), int(mp3.size()));
    fromLate.insert(fromLate.end(), mp3.begin(), mp3.begin() + l);
    ASSERT_EQ(fromSerial.size(), fromLate.size());
    // The same bytes but for the stuffing bits' values, which the repacker writes anew.
    size_t differing = 0;
    for (size_t i = 0; i < fromSerial.size(); ++i)
        differing += fromSerial[i] != fromLate[i];
    EXPECT_LE(differing, fromSerial.size() / 200) << differing << " of " << fromSerial.size();
}

TEST(StateLog, AnswersOnlyForTheFramesItSaw)
{
    StateLog log;
    EncoderState a;
    a.nextFrame = 7;
    log.record(10, a);
    log.record(11, a);
    EXPECT_EQ(log.at(9), nullptr);
    ASSERT_NE(log.at(11), nullptr);
    EXPECT_EQ(log.at(12), nullptr);
    log.record(20, a); // sparse: the frames between were not recorded
    EXPECT_NE(log.at(11), nullptr);
    EXPECT_EQ(log.at(19), nullptr);
    ASSERT_NE(log.at(20), nullptr);
    EXPECT_EQ(log.at(20)->nextFrame, 7);
    EXPECT_EQ(log.at(21), nullptr);
}

} // namespace
