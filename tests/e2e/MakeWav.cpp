// Writes a sine-tone WAV for the end-to-end test: make_wav OUT SECONDS [RATE] [CHANNELS]; a FLAC
// where OUT ends in ".flac".
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Synthesizes the tone in blocks and hands them to libsndfile as floats, which it stores as 16-bit
// samples. Bad usage exits with 2, a failed open with 1.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_wav OUT SECONDS [RATE] [CHANNELS]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    SF_INFO info = {};
    info.samplerate = argc > 3 ? std::atoi(argv[3]) : 44100;
    info.channels = argc > 4 ? std::atoi(argv[4]) : 2;
    const size_t length = std::strlen(argv[1]);
    // The length test keeps the pointer inside the string; a bare ".flac" becomes a WAV.
    const bool flac = length > 5 && std::strcmp(argv[1] + length - 5, ".flac") == 0;
    info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_wav: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    // The cast drops any fraction of a frame; zero seconds skips the loop.
    const auto frames = static_cast<sf_count_t>(seconds * info.samplerate);
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    for (sf_count_t done = 0; done < frames;) {
        // The last block may be short: 10000 frames go out as 4096, 4096 and 1808.
        const sf_count_t n = std::min<sf_count_t>(4096, frames - done);
        for (sf_count_t i = 0; i < n; ++i) {
            // Samples are interleaved, channel 1 at 550 Hz beside 440; done + i keeps the phase
            // unbroken between blocks.
            for (int c = 0; c < info.channels; ++c)
                block[size_t(i * info.channels + c)] =
                    0.4f * float(std::sin(2 * M_PI * (440.0 + 110 * c) * double(done + i) / info.samplerate));
        }
        sf_writef_float(file, block.data(), n);
        done += n;
    }
    sf_close(file);
    return 0;
}
