// How soon a late-started LAME's state equals the serial encoder's (the proven join), against how soon
// their frames merely agree, and what the digest costs against encoding a frame: on recorded music, at
// a setting, for late starts every few frames. Prints the figures; with --rows, the starts where frames
// agree for a run before the states do and the frames then part (a join on frames alone would be wrong
// there).
//   join_bench [--rows] [--alone N] [--every N] [--warm-up N] [--nopsy] [-b KBPS] WAV...
#include "Mp3Frame.h"
#include "SegmentStream.h"

#include <lame/lame.h>
#include <sndfile.h>
#include <state_digest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Settings {
    int bitRate = 128;
    bool noPsy = false;
    int every = 97;
    int warmUp = 32;
    int alone = 8;
    int limit = 3000; // frames after a start at most
    bool rows = false;
};

struct Music {
    std::vector<int> samples; // interleaved, as gogo reads them
    int channels = 0, rate = 0;
    int64_t frames = 0;
};

Music readWav(const char* path)
{
    Music music;
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        std::exit(2);
    }
    music.samples.resize(size_t(info.frames) * size_t(info.channels));
    music.frames = sf_readf_int(file, music.samples.data(), info.frames);
    sf_close(file);
    music.channels = info.channels;
    music.rate = info.samplerate;
    return music;
}

void quiet(const char*, va_list) {}

lame_global_flags* makeLame(const Music& music, const Settings& s)
{
    lame_global_flags* flags = lame_init();
    lame_set_msgf(flags, quiet);
    lame_set_debugf(flags, quiet);
    lame_set_num_samples(flags, (unsigned long)music.frames);
    lame_set_in_samplerate(flags, music.rate);
    lame_set_num_channels(flags, music.channels);
    lame_set_mode(flags, music.channels == 2 ? JOINT_STEREO : MONO);
    lame_set_out_samplerate(flags, music.rate);
    lame_set_VBR(flags, vbr_off);
    lame_set_brate(flags, s.bitRate);
    if (s.noPsy)
        lame_set_quality(flags, 9);
    lame_set_bWriteVbrTag(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
    lame_init_params(flags);
    return flags;
}

// One encoder from a frame on, one frame of input a call, its digest and stream after each.
struct Run {
    std::unique_ptr<gogo::SegmentStream> stream;
    std::vector<lame_state_digest_t> digests; // after fed frames start+1, start+2, ...
    std::vector<size_t> parsed;               // frames in the stream after each call
    double encodeSeconds = 0, digestSeconds = 0;
};

bool sameDigest(const lame_state_digest_t& a, const lame_state_digest_t& b)
{
    return a.word[0] == b.word[0] && a.word[1] == b.word[1];
}

Run encode(const Music& music, const Settings& s, int64_t start, int64_t frames,
           const std::vector<lame_state_digest_t>* until = nullptr)
{
    Run run;
    run.stream = std::make_unique<gogo::SegmentStream>(get_lame_short_version(), true);
    lame_global_flags* lame = makeLame(music, s);
    const int spf = lame_get_framesize(lame);
    std::vector<unsigned char> mp3(16384);
    for (int64_t f = start; f < start + frames && (f + 1) * spf <= music.frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        const int bytes = lame_encode_buffer_interleaved_int(
            lame, music.samples.data() + size_t(f * spf) * size_t(music.channels), spf, mp3.data(), int(mp3.size()));
        const auto t1 = std::chrono::steady_clock::now();
        lame_state_digest_t d{};
        lame_state_digest(lame, &d);
        const auto t2 = std::chrono::steady_clock::now();
        run.encodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        run.digestSeconds += std::chrono::duration<double>(t2 - t1).count();
        run.stream->append(mp3.data(), size_t(std::max(bytes, 0)));
        run.digests.push_back(d);
        run.parsed.push_back(run.stream->frameCount());
        // A late run may stop once it equals the serial one and has shown a few frames more.
        if (until && size_t(f) < until->size() && sameDigest(d, (*until)[size_t(f)]) &&
            run.digests.size() > size_t(s.warmUp) + 1)
            break;
    }
    lame_close(lame);
    return run;
}

double percentile(std::vector<int64_t> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))]);
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows")
            s.rows = true;
        else if (a == "--nopsy")
            s.noPsy = true;
        else if (a == "-b" && i + 1 < argc)
            s.bitRate = std::atoi(argv[++i]);
        else if (a == "--every" && i + 1 < argc)
            s.every = std::atoi(argv[++i]);
        else if (a == "--warm-up" && i + 1 < argc)
            s.warmUp = std::atoi(argv[++i]);
        else if (a == "--alone" && i + 1 < argc)
            s.alone = std::atoi(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    std::vector<int64_t> toEqual;
    int unmatched = 0, starts = 0, wrongOnFrames = 0;
    double encodeSeconds = 0, digestSeconds = 0;
    int64_t encodedFrames = 0;
    for (const char* path : files) {
        const Music music = readWav(path);
        lame_global_flags* probe = makeLame(music, s);
        const int spf = lame_get_framesize(probe);
        const int period = gogo::paddingPeriod(lame_get_out_samplerate(probe), s.bitRate);
        lame_close(probe);
        const int64_t total = music.frames / spf;
        const Run serial = encode(music, s, 0, total);
        encodeSeconds += serial.encodeSeconds;
        digestSeconds += serial.digestSeconds;
        encodedFrames += int64_t(serial.digests.size());
        const int64_t step = std::max<int64_t>(period, (s.every + period - 1) / period * period);
        for (int64_t start = step; start + s.warmUp + 64 < total; start += step) {
            ++starts;
            const Run late = encode(music, s, start, std::min<int64_t>(s.limit, total - start), &serial.digests);
            int64_t equal = -1;
            for (size_t i = size_t(s.warmUp); i < late.digests.size(); ++i)
                if (sameDigest(late.digests[i], serial.digests[size_t(start) + i])) {
                    equal = int64_t(i) + 1; // frames fed since the start
                    break;
                }
            if (equal < 0) {
                ++unmatched;
                continue;
            }
            toEqual.push_back(equal);
            // A join on frames alone, as the test setting makes it: where the last `alone` frames both
            // have written, from the warm-up on, agree.
            for (size_t i = size_t(s.warmUp); i + 1 < size_t(equal); ++i) {
                const int64_t fed = start + int64_t(i) + 1;
                const int64_t end = start + std::min<int64_t>(int64_t(late.parsed[i]),
                                                              int64_t(serial.parsed[size_t(fed) - 1]));
                if (end - s.alone < start + s.warmUp)
                    continue;
                bool same = true, data = false;
                for (int64_t f = end - s.alone; f < end && same; ++f) {
                    same = gogo::sameFrame(*serial.stream, size_t(f), *late.stream, size_t(f - start));
                    data = data || serial.stream->frame(size_t(f)).dataBits > 0;
                }
                if (!same || !data)
                    continue;
                // Frames agree here but the states do not yet: does a later frame part?
                int64_t parts = -1;
                for (int64_t f = end; f < start + int64_t(late.stream->frameCount()); ++f)
                    if (!gogo::sameFrame(*serial.stream, size_t(f), *late.stream, size_t(f - start))) {
                        parts = f;
                        break;
                    }
                if (parts >= 0) {
                    ++wrongOnFrames;
                    if (s.rows)
                        std::printf("%s: start %lld: frames agree to %lld (fed %lld), differ at %lld, states "
                                    "equal after %lld, main_data_begin %d\n",
                                    path, (long long)start, (long long)end, (long long)fed, (long long)parts,
                                    (long long)equal, serial.stream->frame(size_t(end - 1)).mainDataBegin);
                }
                break;
            }
        }
    }
    std::printf("-b %d%s, warm-up %d: %d late starts; frames from the start to an equal state: median %.0f, "
                "p95 %.0f, max %.0f; %d not equal within %d frames; %d where %d agreeing frames would "
                "have joined wrongly\n",
                s.bitRate, s.noPsy ? " -nopsy" : "", s.warmUp, starts, percentile(toEqual, 0.5),
                percentile(toEqual, 0.95), percentile(toEqual, 1.0), unmatched, s.limit, wrongOnFrames, s.alone);
    std::printf("a digest costs %.2f%% of encoding a frame (%.1f us against %.1f us, serial encodes)\n",
                100 * digestSeconds / encodeSeconds, 1e6 * digestSeconds / double(encodedFrames),
                1e6 * encodeSeconds / double(encodedFrames));
    return 0;
}
