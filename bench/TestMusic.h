// The sound the encoder benchmarks feed gogo and lame: something closer to music than a sine, so that
// LAME's analysis has work to do. A slowly moving chord, a beat, and a little noise, different on each
// side; 44.1 kHz stereo.
#pragma once

#include <cmath>
#include <numbers>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
        const double root = 110.0 * std::pow(2.0, ((second + seed) % 12) / 12.0);
        for (int i = 0; i < rate; ++i) {
            const double t = second + double(i) / rate;
            const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
            double side[2];
            for (int c = 0; c < 2; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
                side[c] = 0.2 * std::sin(2 * std::numbers::pi * root * (c ? 1.5 : 1.0) * t) +
                          0.1 * std::sin(2 * std::numbers::pi * root * 2.52 * t) +
                          0.2 * beat * std::sin(2 * std::numbers::pi * 60.0 * t) + hiss;
            }
            block[size_t(2 * i)] = float(side[0]);
            block[size_t(2 * i + 1)] = float(side[1]);
        }
        if (sf_writef_float(file, block.data(), rate) != rate) {
            sf_close(file);
            throw std::runtime_error(path + ": cannot write");
        }
    }
    sf_close(file);
}
