#include "core/SoundSource.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Containers that hold their samples as they are; FLAC, Ogg, MPEG and the like compress whatever
// their subtype says.
bool KeepsSamplesAsTheyAre(int container)
{
    switch (container) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
    case SF_FORMAT_IRCAM:
    case SF_FORMAT_NIST:
    case SF_FORMAT_VOC:
    case SF_FORMAT_PAF:
    case SF_FORMAT_SVX:
    case SF_FORMAT_MAT4:
    case SF_FORMAT_MAT5:
    case SF_FORMAT_PVF:
    case SF_FORMAT_HTK:
    case SF_FORMAT_SD2:
    case SF_FORMAT_AVR:
    case SF_FORMAT_MPC2K:
        return true;
    default:
        return false;
    }
}

bool PlainSamples(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

} // namespace

SoundSource ProbeSoundSource(const std::string& path)
{
    SoundSource source;
    struct stat status {};
    // A FIFO would block the open until a writer came; a device may do anything.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return source;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return source;
    // The name may have been given to something else between the look and the open.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return source;
    }
    source.regular = true;
    source.bytes = double(status.st_size);
    SF_INFO info{};
    // The descriptor stays ours whatever libsndfile makes of it.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file)
        sf_close(file);
    close(fd);
    if (!file)
        return source;
    source.readable = true;
    if (info.samplerate > 0 && info.frames > 0 && info.frames != SF_COUNT_MAX)
        source.seconds = double(info.frames) / info.samplerate;
    source.uncompressed = KeepsSamplesAsTheyAre(info.format & SF_FORMAT_TYPEMASK) &&
                          PlainSamples(info.format & SF_FORMAT_SUBMASK);
    return source;
}

bool MayDeleteSource(const std::string& path)
{
    const SoundSource source = ProbeSoundSource(path);
    if (source.readable)
        return source.uncompressed;
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static constexpr std::array<std::string_view, 10> kUncompressed = {
        ".wav", ".wave", ".aif", ".aiff", ".aifc", ".w64", ".rf64", ".caf", ".au", ".snd"};
    return std::find(kUncompressed.begin(), kUncompressed.end(), extension) != kUncompressed.end();
}
