#include "SoundInput.h"

#include "Truncation.h"
#include "WavCheck.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

// The file read through pread, with a few bytes of its header replaced.
struct SoundInput::Patched {
    int fd = -1;
    sf_count_t length = 0;
    sf_count_t position = 0;
    sf_count_t patchAt = 0;
    unsigned char patch[4] = {};

    static sf_count_t fileLength(void* self) { return static_cast<Patched*>(self)->length; }

    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto* p = static_cast<Patched*>(self);
        const sf_count_t base = whence == SEEK_CUR ? p->position : whence == SEEK_END ? p->length : 0;
        if (offset < -base)
            return -1;
        p->position = base + offset;
        return p->position;
    }

    static sf_count_t read(void* data, sf_count_t count, void* self)
    {
        auto* p = static_cast<Patched*>(self);
        ssize_t n;
        do {
            n = pread(p->fd, data, size_t(count), off_t(p->position));
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return 0;
        auto* bytes = static_cast<unsigned char*>(data);
        for (sf_count_t i = 0; i < sf_count_t(sizeof p->patch); ++i) {
            const sf_count_t at = p->patchAt + i - p->position;
            if (at >= 0 && at < n)
                bytes[at] = p->patch[i];
        }
        p->position += n;
        return n;
    }

    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<Patched*>(self)->position; }
};

std::string soundError(SNDFILE* file)
{
    std::string text = sf_strerror(file);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::unique_ptr<SoundInput> SoundInput::open(int fd, std::string& error, std::string& warning)
{
    std::unique_ptr<SoundInput> input(new SoundInput);
    const WavData data = inspectWavData(fd);
    switch (data.state) {
    case WavData::State::Truncated:
        error = "truncated: its data chunk declares " + std::to_string(data.declared) +
                " bytes, but the file holds only " + std::to_string(data.present);
        return nullptr;
    case WavData::State::SizeZero: {
        // What other readers do: take the size as left open, which libsndfile reads to the end.
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return nullptr;
        }
        input->patched_ = std::make_unique<Patched>();
        input->patched_->fd = fd;
        input->patched_->length = st.st_size;
        input->patched_->patchAt = sf_count_t(data.sizeOffset);
        std::memset(input->patched_->patch, 0xff, sizeof input->patched_->patch);
        warning = "its data chunk gives no size (a recording that was never finished); encoding the " +
                  std::to_string(data.present) + " bytes that follow it";
        static SF_VIRTUAL_IO io{Patched::fileLength, Patched::seek, Patched::read, Patched::write,
                                Patched::tell};
        input->sound_ = sf_open_virtual(&io, SFM_READ, &input->info_, input->patched_.get());
        break;
    }
    case WavData::State::Sound:
        if (const auto reason = findTruncation(fd)) {
            error = "truncated: " + *reason;
            return nullptr;
        }
        input->sound_ = sf_open_fd(fd, SFM_READ, &input->info_, SF_FALSE);
        break;
    }
    if (!input->sound_) {
        error = "not a sound file that can be read (" + soundError(nullptr) + ")";
        return nullptr;
    }
    return input;
}

SoundInput::~SoundInput()
{
    if (sound_)
        sf_close(sound_);
}

sf_count_t SoundInput::read(int* samples, sf_count_t frames)
{
    // libsndfile shifts integer samples into the top bits, which is the scale below; read so, they
    // skip a conversion that costs a few per cent of an encode.
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: {
        const sf_count_t got = sf_readf_int(sound_, samples, frames);
        return got > 0 ? got : 0;
    }
    default:
        break;
    }
    // Doubles carry every integer format exactly (libsndfile divides by its full scale) and float ones
    // as they are; libsndfile's own float-to-integer scaling would normalise each file to its peak.
    const size_t count = size_t(frames) * size_t(info_.channels);
    if (buffer_.size() < count)
        buffer_.resize(count);
    const sf_count_t got = sf_readf_double(sound_, buffer_.data(), frames);
    if (got <= 0)
        return 0;
    constexpr double scale = 2147483648.0;
    const size_t n = size_t(got) * size_t(info_.channels);
    for (size_t i = 0; i < n; ++i) {
        const double value = buffer_[i] * scale;
        if (value >= double(INT_MAX))
            samples[i] = INT_MAX;
        else if (value <= double(INT_MIN))
            samples[i] = INT_MIN;
        else if (value == value)
            samples[i] = int(std::lrint(value));
        else
            samples[i] = 0; // NaN
    }
    return got;
}

std::string SoundInput::error() const
{
    return soundError(sound_);
}

} // namespace gogo
