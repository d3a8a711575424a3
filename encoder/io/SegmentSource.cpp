/*
 * Reopens an already open sound file and checks that it is still the expected one, then hands out
 * samples from a given frame through SoundInput, so damaged headers are mended and samples scaled
 * by the same code.
 */
#include "SegmentSource.h"

#include "SoundInput.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

namespace {

class SegmentSource : public SampleSource {
public:
    ~SegmentSource() override
    {
        // SoundInput leaves the descriptor to its opener and reads through it, so it must go
        // before the close below; as a member it would otherwise outlive it.
        sound_.reset();
        if (fd_ >= 0)
            close(fd_);
    }
    bool open(int fd, const SF_INFO& expected, sf_count_t firstFrame)
    {
        // Through /proc: the same file, with a reading position of its own, whatever its name is now.
        fd_ = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        struct stat original {};
        struct stat again {};
        if (fstat(fd, &original) != 0 || fstat(fd_, &again) != 0 || original.st_dev != again.st_dev ||
            original.st_ino != again.st_ino)
            return false;
        std::string error, warning;
        sound_ = SoundInput::open(fd_, error, warning);
        // sf_seek returns the frame reached, or -1, so a firstFrame beyond the end fails here.
        return sound_ && sound_->info().frames == expected.frames &&
               sound_->info().channels == expected.channels &&
               sf_seek(sound_->handle(), firstFrame, SEEK_SET) == firstFrame;
    }
    sf_count_t read(int* samples, sf_count_t frames) override { return sound_->read(samples, frames); }

private:
    int fd_ = -1;
    std::unique_ptr<SoundInput> sound_;
};

} // namespace

std::unique_ptr<SampleSource> openSoundAt(int fd, const SF_INFO& expected, sf_count_t firstFrame)
{
    auto source = std::make_unique<SegmentSource>();
    // On failure the destructor closes whatever open() had got hold of.
    if (!source->open(fd, expected, firstFrame))
        return nullptr;
    return source;
}

} // namespace gogo
