// What the program learns of a listed sound file before its encoder runs, read without ever
// waiting: only a regular file is opened, and then without blocking, so a FIFO, a device or a
// folder in the list costs nothing and the encoder says itself why it refuses one.
#pragma once

#include <string>

struct SoundSource {
    bool regular = false;      // a regular file, or a link to one
    double bytes = 0;          // its size
    bool readable = false;     // libsndfile reads it
    double seconds = 0;        // its length of audio, from its header; 0 where none reads
    bool uncompressed = false; // plain samples (PCM or floating point) in a container that keeps them so
};

SoundSource ProbeSoundSource(const std::string& path);

// Whether "delete the source after encoding" may delete this one: an uncompressed sound file (WAV,
// AIFF, W64, RF64, CAF and the like holding PCM or floating-point samples), never a compressed one
// (FLAC, ALAC, Ogg, MP3, ADPCM in a WAV), which may be the only copy of a master. What libsndfile
// cannot read is judged by its name's extension; its encoder then fails or reads it as such.
bool MayDeleteSource(const std::string& path);
