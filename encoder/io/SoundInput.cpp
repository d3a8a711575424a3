#include "SoundInput.h"

#include "FileView.h"
#include "MpegStream.h"
#include "OggComment.h"
#include "Truncation.h"
#include "WavCheck.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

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
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    const WavData data = inspectWavData(fd);
    switch (data.state) {
    case WavData::State::Truncated:
        error = "truncated: its data chunk declares " + std::to_string(data.declared) +
                " bytes, but the file holds only " + std::to_string(data.present);
        return nullptr;
    case WavData::State::SizeZero:
        // What other readers do: take the size as left open, which libsndfile reads to the end.
        input->view_ = std::make_unique<FileView>(fd, st.st_size);
        input->view_->replace(sf_count_t(data.sizeOffset), std::string(4, '\xff'));
        warning = "its data chunk gives no size (a recording that was never finished); encoding the " +
                  std::to_string(data.present) + " bytes that follow it";
        break;
    case WavData::State::Sound:
        if (const auto reason = findTruncation(fd)) {
            error = "truncated: " + *reason;
            return nullptr;
        }
        if (const std::vector<OggPatch> mended = mendOggComment(fd); !mended.empty()) {
            input->view_ = std::make_unique<FileView>(fd, st.st_size);
            for (const OggPatch& patch : mended)
                input->view_->replace(sf_count_t(patch.offset), patch.bytes);
            warning = "its comment packet is damaged; encoding it without its tags";
        }
        break;
    }
    const auto openSound = [&] {
        if (input->sound_)
            sf_close(input->sound_);
        input->info_ = {};
        input->sound_ = input->view_
                            ? sf_open_virtual(FileView::io(), SFM_READ, &input->info_, input->view_.get())
                            : sf_open_fd(fd, SFM_READ, &input->info_, SF_FALSE);
    };
    openSound();
    if (input->sound_ && (input->info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Only a header's length is the decoder's own (findTruncation has held it against the frames);
        // without one libsndfile estimates it from the file's size and stops reading there. Without
        // the size to guess from, it reads to the end, and the length is the frames counted.
        const auto stream = walkMpegStream(fd);
        if (!stream || stream->declaredFrames < 0) {
            if (const auto length = decodedMpegLength(fd)) {
                input->view_ = std::make_unique<FileView>(fd, st.st_size);
                input->view_->hideEnd();
                openSound();
                if (input->sound_ && input->info_.frames == SF_COUNT_MAX)
                    input->info_.frames = *length;
            }
        }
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
