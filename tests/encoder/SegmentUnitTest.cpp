// The pieces of segment-parallel encoding that need no encoder run: frame headers, stuffing drains,
// the Info tag, the segment plan, the core budget and which inputs seek exactly.
#include "CpuBudget.h"
#include "EncoderTestSupport.h"
#include "ExactSeek.h"
#include "LameTag.h"
#include "Mp3Frame.h"
#include "SegmentPlan.h"
#include "SegmentStream.h"
#include "Stuffing.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <random>
#include <sched.h>
#include <sndfile.h>
#include <vector>

using namespace gogo;

namespace {

TEST(Mp3Frame, ReadsTheHeaderAndSideInfoFields)
{
    // MPEG-1 layer III, no CRC, 128 kbit/s, 44.1 kHz, padded, joint stereo with M/S.
    std::vector<uint8_t> frame(418, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x92, frame[3] = 0x64;
    auto header = parseFrameHeader(frame.data(), frame.size());
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->mpeg1);
    EXPECT_FALSE(header->crc);
    EXPECT_EQ(header->bitRate, 128);
    EXPECT_EQ(header->sampleRate, 44100);
    EXPECT_EQ(header->size, 418u);
    EXPECT_EQ(header->channels, 2);
    EXPECT_EQ(header->modeExtension, 2);
    EXPECT_EQ(header->sideInfoEnd, 36u);

    // main_data_begin: the side info's first 9 bits in MPEG-1.
    frame[4] = 0xFF, frame[5] = 0x80;
    EXPECT_EQ(mainDataBegin(*header, frame.data()), 511);
    frame[4] = 0x81, frame[5] = 0x7F;
    EXPECT_EQ(mainDataBegin(*header, frame.data()), 258);
    frame[5] = 0;

    // part2_3_length of the first granule's first channel: side info bits 20..31, after main_data_begin,
    // the private bits and scfsi; of the second granule's second channel: bits 197..208.
    std::vector<uint8_t> side(frame);
    std::fill(side.begin() + 4, side.begin() + 36, 0);
    side[4 + 2] = 0x0F, side[4 + 3] = 0xFF;
    side[4 + 24] = 0x07, side[4 + 25] = 0xFF, side[4 + 26] = 0x80;
    EXPECT_EQ(mainDataBits(*header, side.data()), 0xFFF + 0xFFF);

    const uint8_t notLayer3[4] = {0xFF, 0xFD, 0x92, 0x64};
    EXPECT_FALSE(parseFrameHeader(notLayer3, 4));
    const uint8_t freeFormat[4] = {0xFF, 0xFB, 0x02, 0x64};
    EXPECT_FALSE(parseFrameHeader(freeFormat, 4));
}

TEST(Mp3Frame, PaddingRepeatsAsLameCountsIt)
{
    struct Case {
        int rate, kbps, period;
    } cases[] = {{44100, 128, 49}, {44100, 320, 49}, {44100, 64, 49}, {48000, 128, 1}, {32000, 128, 1},
                 {32000, 40, 1},   {22050, 64, 49},  {24000, 8, 1},   {11025, 8, 49},  {22050, 160, 49}};
    for (const Case& c : cases)
        EXPECT_EQ(paddingPeriod(c.rate, c.kbps), c.period) << c.rate << " Hz " << c.kbps << " kbit/s";
}

std::vector<uint8_t> gapBits(const GapSplit& split, bool flag)
{
    std::vector<uint8_t> bytes(size_t(split.post + split.pre + 7) / 8 + 1, 0);
    int at = 0;
    for (const int drain : {split.post, split.pre}) {
        writeDrain(drain, "3.100", flag, [&](int i, int bit) {
            if (bit)
                bytes[size_t(at + i) >> 3] |= uint8_t(0x80 >> ((at + i) & 7));
        });
        at += drain;
    }
    return bytes;
}

TEST(Stuffing, DrainsAsLameDoes)
{
    EXPECT_EQ(drainText(7, "3.100"), "");
    EXPECT_EQ(drainText(8, "3.100"), "L");
    EXPECT_EQ(drainText(31, "3.100"), "LAM");
    EXPECT_EQ(drainText(63, "3.100"), "LAME");
    EXPECT_EQ(drainText(64, "3.100"), "LAME3.10");
    EXPECT_EQ(drainText(200, "3.100"), "LAME3.100");

    bool flag = false;
    std::vector<int> bits;
    writeDrain(11, "3.100", flag, [&](int, int bit) { bits.push_back(bit); });
    EXPECT_EQ(bits, (std::vector<int>{0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0})) << "'L', then 0 1 0";
    EXPECT_TRUE(flag) << "the phase runs on into the next drain";
}

TEST(Stuffing, ReadsBackHowAGapWasDrained)
{
    // Between frames: alignment bits after one frame, whole bytes before the next; at the end, any.
    const GapSplit splits[] = {{0, 0}, {5, 0}, {3, 8}, {0, 32}, {7, 96}, {0, 2400}, {21, 0}, {133, 16}};
    for (const GapSplit& split : splits) {
        for (const bool flag : {false, true}) {
            const auto bytes = gapBits(split, flag);
            const auto found = splitGap(bytes.data(), 0, split.post + split.pre, false, "3.100");
            ASSERT_TRUE(found) << split.post << "+" << split.pre;
            EXPECT_EQ(gapBits(*found, flag), bytes) << split.post << "+" << split.pre;
        }
    }
    const GapSplit end{6, 333};
    const auto bytes = gapBits(end, true);
    const auto found = splitGap(bytes.data(), 0, 339, true, "3.100");
    ASSERT_TRUE(found);
    EXPECT_EQ(gapBits(*found, true), bytes);

    // Main data where stuffing should be is not stuffing.
    std::vector<uint8_t> noise(64);
    std::mt19937 random(7);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    EXPECT_FALSE(splitGap(noise.data(), 0, 400, false, "3.100"));
}

TEST(LameTag, SeekTableAndPaddingFollowTheFrameCount)
{
    EXPECT_EQ(constantRateSeekTable(0)[50], 0);
    for (const uint32_t frames : {1u, 2u, 399u, 400u, 401u, 10000u, 31000u}) {
        const auto toc = constantRateSeekTable(frames);
        EXPECT_EQ(toc[0], 0);
        for (size_t i = 2; i < toc.size(); ++i)
            EXPECT_LE(toc[i - 1], toc[i]) << frames << " frames, entry " << i;
    }
    EXPECT_NEAR(constantRateSeekTable(10000)[50], 128, 2);
    // The delay of 576 and the samples, filled up to whole frames with at least 576 more.
    EXPECT_EQ(encoderPadding(0, 1152), 576);
    EXPECT_EQ(encoderPadding(576, 1152), 1152);
    EXPECT_EQ(encoderPadding(1000, 1152), 728);
    EXPECT_EQ(encoderPadding(1200, 1152), 1680);
    EXPECT_EQ(encoderPadding(100, 576), 1052);
    // The CRC LAME uses for the tag: CRC-16/ARC.
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(tagCrc16(0, text, sizeof text), 0xBB3D);
    // Many bytes at a time as a bit at a time, from any offset, whole or in pieces of any length.
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 151 + (i >> 3) * 7);
    uint16_t bitwise = 0;
    for (const uint8_t byte : bytes) {
        bitwise ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            bitwise = (bitwise & 1) ? uint16_t((bitwise >> 1) ^ 0xA001) : uint16_t(bitwise >> 1);
    }
    EXPECT_EQ(tagCrc16(0, bytes.data(), bytes.size()), bitwise);
    for (const size_t piece : {1u, 3u, 7u, 8u, 13u, 64u}) {
        uint16_t crc = 0;
        for (size_t at = 0; at < bytes.size(); at += piece)
            crc = tagCrc16(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(crc, bitwise) << piece;
    }
}

TEST(SegmentPlan, CutsByLengthAtThePaddingPeriod)
{
    struct Case {
        uint64_t samples;
        int samplesPerFrame, period, threads;
        size_t segments;
        int frameBytes = 0;
    } cases[] = {
        {44100 * 3, 1152, 49, 15, 1},     // too short to gain
        {1152, 1152, 49, 15, 1},          // one frame
        {44100 * 60, 1152, 49, 1, 1},     // one thread
        {44100 * 60, 1152, 49, 2, 2},     // two threads, two segments
        {44100 * 60, 1152, 49, 15, 4},    // a minute: as many as leave the joins room, not every core
        {44100 * 240, 1152, 49, 15, 15},  // four minutes: one segment for every core
        {22050 * 20, 576, 49, 4, 1},      // twenty seconds at 22 kHz is too short
        {8000 * 120, 576, 1, 64, 3},      // the frame count decides, whatever the rate
        {44100 * 90, 1152, 49, 2, 4},     // two rounds of two threads
        {44100 * 1200, 1152, 49, 15, 30}, // twenty minutes: two segments a thread
        {44100 * 7200, 1152, 49, 4, 180}, // two hours: short segments, whatever the length
    };
    for (const Case& c : cases) {
        const SegmentPlan plan =
            planSegments(c.samples, c.samplesPerFrame, c.period, c.threads, c.frameBytes);
        SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.threads << " threads");
        ASSERT_EQ(plan.starts.size(), c.segments);
        EXPECT_EQ(plan.starts[0], 0);
        EXPECT_LE(plan.totalFrames * c.samplesPerFrame, int64_t(c.samples) + 576 + 576 + c.samplesPerFrame);
        const int64_t last = plan.totalFrames - plan.starts.back();
        for (size_t k = 1; k < plan.starts.size(); ++k) {
            const int64_t length = plan.starts[k] - plan.starts[k - 1];
            EXPECT_EQ(plan.starts[k] % c.period, 0);
            // Room for the usual join, and little to hold.
            // four times the warm-up and the usual frames beyond it to an equal state
            EXPECT_GE(length, 4 * (plan.warmUp + 8)) << k;
            EXPECT_LE(length, 1536 + c.period) << k;
            EXPECT_LE((length - c.period) * c.frameBytes, 1 << 20) << k;
            // The last segment makes no join, so it is given at least as much as any other.
            EXPECT_GE(last, length) << k;
        }
    }
}

// Two encoders' frames count as the same only when every bit a decoder reads is the same, the last
// bits of main data in a partly used byte too.
TEST(SegmentStream, SameFrameComparesEveryBitOfMainData)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_set_bWriteVbrTag(lame, 0);
    ASSERT_GE(lame_init_params(lame), 0);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    std::vector<short> pcm(1152 * 40);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(8000 * std::sin(double(i) / 9.0) + noise(random));
    std::vector<unsigned char> mp3(pcm.size() * 2 + 7200);
    int bytes =
        lame_encode_buffer(lame, pcm.data(), pcm.data(), int(pcm.size()), mp3.data(), int(mp3.size()));
    ASSERT_GT(bytes, 0);
    bytes += lame_encode_flush(lame, mp3.data() + bytes, int(mp3.size()) - bytes);
    lame_close(lame);
    mp3.resize(size_t(bytes));

    SegmentStream original(get_lame_short_version(), false);
    ASSERT_TRUE(original.append(mp3.data(), mp3.size()));
    ASSERT_GT(original.frameCount(), 20u);
    // A frame whose main data ends inside a byte, and where that byte is in the stream.
    size_t chosen = 0;
    uint64_t bodyByte = 0;
    for (size_t i = 1; i < original.frameCount() && chosen == 0; ++i) {
        if (original.frame(i).dataBits % 8 != 0) {
            chosen = i;
            bodyByte = original.frame(i).dataEndBit() / 8;
        }
    }
    ASSERT_NE(chosen, 0u);
    size_t raw = 0;
    for (size_t i = 0; i < original.frameCount(); ++i) {
        const ParsedFrame& frame = original.frame(i);
        if (bodyByte >= frame.bodyStart && bodyByte < frame.bodyEnd()) {
            raw += frame.header.sideInfoEnd + size_t(bodyByte - frame.bodyStart);
            break;
        }
        raw += frame.header.size;
    }
    const int lastBit = int(original.frame(chosen).dataEndBit() % 8) - 1; // 0 is the byte's highest bit

    const auto withBitFlipped = [&](int bit) {
        std::vector<unsigned char> changed = mp3;
        changed[raw] ^= uint8_t(0x80 >> bit);
        return changed;
    };
    SegmentStream same(get_lame_short_version(), false);
    ASSERT_TRUE(same.append(mp3.data(), mp3.size()));
    const std::vector<unsigned char> flipped = withBitFlipped(lastBit);
    SegmentStream changed(get_lame_short_version(), false);
    ASSERT_TRUE(changed.append(flipped.data(), flipped.size()));
    for (size_t i = 0; i < original.frameCount(); ++i)
        EXPECT_EQ(sameFrame(original, i, changed, i), i != chosen) << "frame " << i;
    EXPECT_TRUE(sameFrame(original, chosen, same, chosen));
}

// After a join the frames written may run ahead of what the next encoder's stream has parsed: letting
// those go must keep every frame that is still to come.
TEST(SegmentStream, ReleasingAheadOfTheParsedFramesKeepsWhatComes)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_set_bWriteVbrTag(lame, 0);
    ASSERT_GE(lame_init_params(lame), 0);
    std::vector<short> pcm(1152 * 80);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(8000 * std::sin(double(i) / 7.0) + 3000 * std::sin(double(i) / 31.0));
    std::vector<unsigned char> mp3(pcm.size() * 2 + 7200);
    int bytes =
        lame_encode_buffer(lame, pcm.data(), pcm.data(), int(pcm.size()), mp3.data(), int(mp3.size()));
    bytes += lame_encode_flush(lame, mp3.data() + bytes, int(mp3.size()) - bytes);
    lame_close(lame);
    mp3.resize(size_t(bytes));

    SegmentStream whole(get_lame_short_version(), false);
    ASSERT_TRUE(whole.append(mp3.data(), mp3.size()));
    SegmentStream late(get_lame_short_version(), false);
    const size_t half = mp3.size() / 2;
    ASSERT_TRUE(late.append(mp3.data(), half));
    const size_t parsed = late.frameCount();
    ASSERT_GT(parsed, 10u);
    late.release(parsed + 8);
    ASSERT_TRUE(late.append(mp3.data() + half, mp3.size() - half));
    ASSERT_EQ(late.frameCount(), whole.frameCount());
    for (size_t i = parsed; i < whole.frameCount(); ++i)
        EXPECT_TRUE(sameFrame(late, i, whole, i)) << "frame " << i;
}

// A segment seeks to its start and reads on from there, as the serial encode reads from the start: for
// the codings that may go parallel, both must give the same samples everywhere, near the end too.
TEST(ExactSeek, SeekThenReadGivesWhatReadingFromTheStartGives)
{
    struct Case {
        const char* name;
        int format, rate;
        bool parallel;
        int channels = 2;
    } cases[] = {
        {"flac16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true},
        {"flac24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, true},
        {"flac8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 32000, true},
        {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, true},
        {"w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 44100, true},
        {"caf.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 44100, true},
        {"alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100, true},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, true},
        {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, true},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false},
        {"g721.wav", SF_FORMAT_WAV | SF_FORMAT_G721_32, 8000, false, 1},
    };
    gogotest::TempDir dir;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Tones with loud and quiet noise, a third of a second each.
        const sf_count_t frames = 4 * c.rate;
        std::vector<double> written(size_t(frames) * size_t(c.channels));
        for (sf_count_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                written[size_t(i * c.channels + ch)] = 0.4 * std::sin(0.01 * double(i) * (ch + 1)) +
                                                       ((i / (c.rate / 3)) % 3 ? 0.05 : 0.5) * unit(random);
        sf_writef_double(file, written.data(), frames);
        sf_close(file);

        SF_INFO read{};
        file = sf_open(path.c_str(), SFM_READ, &read);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(seeksExactly(read), c.parallel);
        std::vector<double> whole(size_t(read.frames) * 2);
        ASSERT_EQ(sf_readf_double(file, whole.data(), read.frames), read.frames);
        sf_close(file);
        if (!c.parallel)
            continue;
        std::vector<sf_count_t> positions = {
            1, 1152, 1152 * 49, read.frames / 2, read.frames - 6000, read.frames - 1000, read.frames - 1};
        for (int i = 0; i < 20; ++i)
            positions.push_back(sf_count_t(random() % uint64_t(read.frames)));
        for (const sf_count_t at : positions) {
            SCOPED_TRACE(at);
            file = sf_open(path.c_str(), SFM_READ, &read);
            ASSERT_EQ(sf_seek(file, at, SEEK_SET), at);
            std::vector<double> part(size_t(std::min<sf_count_t>(read.frames - at, 8192)) * 2);
            ASSERT_EQ(sf_readf_double(file, part.data(), sf_count_t(part.size() / 2)),
                      sf_count_t(part.size() / 2));
            sf_close(file);
            ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + at * 2));
        }
    }
}

TEST(CpuBudget, ReadsTheQuotaAndTheAffinityMask)
{
    EXPECT_FALSE(parseCpuMax("max 100000\n"));
    EXPECT_DOUBLE_EQ(*parseCpuMax("150000 100000\n"), 1.5);
    EXPECT_DOUBLE_EQ(*parseCpuMax("200000 50000"), 4.0);
    EXPECT_FALSE(parseCpuMax(""));
    EXPECT_FALSE(parseCpuMax("0 100000"));
    EXPECT_EQ(*parseCgroupPath("0::/user.slice/session-2.scope\n"), "/user.slice/session-2.scope");
    EXPECT_EQ(*parseCgroupPath("12:cpu:/old\n0::/\n"), "/");
    EXPECT_FALSE(parseCgroupPath("4:memory:/v1-only\n"));

    // A part of a core counts as one; the smallest of the mask and every quota wins.
    struct Case {
        int affinity;
        std::vector<double> quotas;
        int cores;
    } cases[] = {{8, {}, 8}, {8, {1.5}, 2}, {8, {0.2}, 1}, {3, {4.0}, 3}, {16, {6.0, 2.5}, 3}, {0, {}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(coresWithin(c.affinity, c.quotas), c.cores) << c.affinity << " cores";

    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(usableCores(), 1);
    EXPECT_LE(usableCores(), CPU_COUNT(&set));
    // One core allowed: one thread, whatever the machine has.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableCores(), 1);
    sched_setaffinity(0, sizeof set, &set);
}

} // namespace
