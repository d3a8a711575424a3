// The sound the encoder benchmarks feed gogo and lame: something closer to music than a sine, so that
// LAME's analysis has work to do. A slowly moving chord, a beat, and a little noise, different on each
// side; 44.1 kHz stereo.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Fills sound files through libsndfile, two of the functions by synthesis and one by copying
// decoded tracks from disk. The synthesised samples follow from the seed alone, so a repeated call
// gives the encoders the same input. Each function opens its output, passes interleaved left and
// right samples through one reused block, and closes the file; no state outlives a call. A file
// that cannot be opened ends in a runtime_error.
inline void writeTestMusic(const std::string& path, int format, int seconds, unsigned seed,
                           const std::vector<std::pair<int, std::string>>& tags = {})
{
    constexpr int rate = 44100;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    for (const auto& [type, text] : tags)
        sf_set_string(file, type, text.c_str());
    std::vector<float> block(2 * rate);
    unsigned noise = seed;
    for (int second = 0; second < seconds; ++second) {
        // The root climbs a semitone each second and falls back after twelve. With seed 12345 and
        // second 0 the remainder is 9, so the root is 110 * 2^(9/12), about 185 Hz. Seeds a
        // multiple of 12 apart share the chord and differ only in the noise.
        const double root = 110.0 * std::pow(2.0, ((second + seed) % 12) / 12.0);
        for (int i = 0; i < rate; ++i) {
            const double t = second + double(i) / rate;
            // Jumps to 1 at every half second and decays to exp(-4), about 0.018, just before the
            // next beat.
            const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
            double side[2];
            for (int c = 0; c < 2; ++c) {
                // Unsigned wraparound is the generator's modulus. It steps once per channel, which
                // keeps the hiss of the two sides different.
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
                // The amplitudes add up to at most 0.2 + 0.1 + 0.2 + 0.025 = 0.525, so the sum
                // stays clear of full scale, which is 1.0 for float samples.
                side[c] = 0.2 * std::sin(2 * std::numbers::pi * root * (c ? 1.5 : 1.0) * t) +
                          0.1 * std::sin(2 * std::numbers::pi * root * 2.52 * t) +
                          0.2 * beat * std::sin(2 * std::numbers::pi * 60.0 * t) + hiss;
            }
            block[size_t(2 * i)] = float(side[0]);
            block[size_t(2 * i + 1)] = float(side[1]);
        }
        // The count is in frames, one sample per channel, so `rate` frames use up all 2 * rate
        // floats.
        if (sf_writef_float(file, block.data(), rate) != rate) {
            sf_close(file);
            throw std::runtime_error(path + ": cannot write");
        }
    }
    sf_close(file);
}

// Recorded music, as people encode it: the installed game score's tracks (44.1 kHz stereo) one after
// another, as often as it takes, cut to the length asked, as a 16-bit WAV.
inline void writeRecordedMusic(const std::string& path, int seconds)
{
    const std::string dir = "/usr/share/scummvm/drascula/audio/";
    SF_INFO out{};
    out.samplerate = 44100;
    out.channels = 2;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* wav = sf_open(path.c_str(), SFM_WRITE, &out);
    if (!wav)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    sf_count_t left = sf_count_t(seconds) * out.samplerate;
    std::vector<short> block(2 * 65536);
    // Track numbers run from 1 to 31 and then start over: 31 % 31 + 1 is 1.
    for (int track = 1; left > 0; track = track % 31 + 1) {
        SF_INFO in{};
        SNDFILE* ogg = sf_open((dir + "track" + std::to_string(track) + ".ogg").c_str(), SFM_READ, &in);
        // Samples are copied without resampling or remixing, so a track with another rate or
        // channel count would play wrongly in the output.
        if (!ogg || in.samplerate != out.samplerate || in.channels != out.channels) {
            sf_close(ogg);
            sf_close(wav);
            throw std::runtime_error(dir + ": not the recorded music expected");
        }
        // `left` and `n` count frames. The min cuts the last read to the length still wanted, and
        // a read of 0 ends this track and moves on to the next.
        for (sf_count_t n;
             left > 0 && (n = sf_readf_short(ogg, block.data(), std::min<sf_count_t>(65536, left))) > 0;
             left -= n)
            sf_writef_short(wav, block.data(), n);
        sf_close(ogg);
    }
    sf_close(wav);
}

// Pink noise (Paul Kellet's filter over white noise), 44.1 kHz stereo: where encoders agree slowest.
inline void writePinkNoise(const std::string& path, int seconds, unsigned seed = 99)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // One row of filter state per channel, kept outside the loops so that the noise runs on
    // without a break between blocks.
    double b[2][7] = {};
    unsigned noise = seed;
    std::vector<float> block(2 * 44100);
    for (int second = 0; second < seconds; ++second) {
        for (size_t i = 0; i < block.size(); ++i) {
            double* s = b[i % 2];
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23, less 1, give white noise from -1 up to but not
            // including 1.
            const double white = double(noise >> 8) / double(1u << 23) - 1.0;
            s[0] = 0.99886 * s[0] + white * 0.0555179;
            s[1] = 0.99332 * s[1] + white * 0.0750759;
            s[2] = 0.96900 * s[2] + white * 0.1538520;
            s[3] = 0.86650 * s[3] + white * 0.3104856;
            s[4] = 0.55000 * s[4] + white * 0.5329522;
            s[5] = -0.7616 * s[5] - white * 0.0168980;
            // s[6] still holds the previous sample's share here; it is renewed only after the sum,
            // which makes it a one-sample delay.
            const double pink = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + white * 0.5362;
            s[6] = white * 0.115926;
            block[i] = float(pink * 0.08);
        }
        sf_writef_float(file, block.data(), 44100);
    }
    sf_close(file);
}
