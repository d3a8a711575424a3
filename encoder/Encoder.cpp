#include "Encoder.h"

#include "CorePool.h"
#include "ParallelEncoder.h"
#include "PendingFile.h"
#include "SegmentSource.h"
#include "SoundInput.h"
#include "TagsOnDemand.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <lame/lame.h>
#include <memory>
#include <sndfile.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gogo {

namespace {

// Frames read and encoded per step: big enough that the per-call costs vanish beside LAME's work,
// small enough that progress moves smoothly.
constexpr sf_count_t blockFrames = 1 << 15;

// The largest frame LAME writes (MPEG-1 at 320 kbit/s and 32 kHz) is 1441 bytes; the tag frame is one.
constexpr size_t tagFrameCapacity = 4096;

void writeStderr(std::string_view text)
{
    // Progress goes to whoever listens; a reader that went away is no reason to stop encoding.
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(size_t(n));
    }
}

void report(const std::string& message)
{
    writeStderr("gogo: " + message + "\n");
}

std::string errnoText()
{
    return std::strerror(errno);
}

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct LameCloser {
    void operator()(lame_global_flags* flags) const noexcept { lame_close(flags); }
};

// LAME's chatter ("Resampling: ...") is not for our users; its errors still reach standard error.
void quietLame(const char*, va_list) {}

MPEG_mode lameMode(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Mono:
        return MONO;
    case ChannelMode::Stereo:
        return STEREO;
    case ChannelMode::Default:
    case ChannelMode::JointStereo:
        break;
    }
    return JOINT_STEREO;
}

class Progress {
public:
    explicit Progress(sf_count_t total) : total_(total) {}

    // One line for every whole percent passed, none skipped, so a reader may count on each.
    void advance(sf_count_t done) { showUpTo(int(std::min<sf_count_t>(100, done * 100 / total_))); }
    void finish() { showUpTo(100); }

private:
    void showUpTo(int percent)
    {
        std::string lines;
        while (shown_ < percent) {
            ++shown_;
            lines += "progress " + std::to_string(shown_) + "%\n";
        }
        if (!lines.empty())
            writeStderr(lines);
    }

    sf_count_t total_;
    int shown_ = 0;
};

constexpr int minSampleRate = 1000;
constexpr int maxSampleRate = 768000;

std::string notARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a directory, not a sound file";
    const char* kind = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "not a regular file";
    return std::string("is ") + kind + ", not a sound file; only a regular file can be encoded";
}

bool sameTimes(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file as it was opened, against what the descriptor and the name show now. Empty while it is
// the same file, unchanged; otherwise what happened to it.
std::string inputChange(int fd, const std::string& path, const struct stat& opened)
{
    struct stat now {};
    if (stat(path.c_str(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino)
        return "it was replaced or moved while it was being encoded";
    if (fstat(fd, &now) != 0 || now.st_size != opened.st_size || !sameTimes(now.st_mtim, opened.st_mtim) ||
        !sameTimes(now.st_ctim, opened.st_ctim))
        return "it changed while it was being encoded";
    return {};
}

bool sameFile(const struct stat& a, const std::string& path)
{
    struct stat b {};
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool syncDirectoryOf(const std::string& path)
{
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty())
        dir = ".";
    const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && fsync(fd.get()) == 0;
}

// One file's encode, job by job; each returns false once it has said what went wrong.
class FileEncode {
public:
    explicit FileEncode(const Options& options) : options_(options), input_(options.input) {}

    int run()
    {
        const bool done = openCorePool() && openInput() && openSound() && chooseOutput() && chooseRates() &&
                          startLame() && createOutput() && encodeSound() && checkInputKept() &&
                          finishStream() && deleteInputIfAsked();
        if (!done)
            return 1;
        writeStderr("wrote " + outputPath_ + "\n");
        return 0;
    }

private:
    bool failed(const std::string& message)
    {
        report(message);
        return false;
    }

    bool openCorePool()
    {
        std::string error;
        pool_ = CorePool::open(options_.corePool, error);
        return error.empty() || failed(error);
    }

    bool openInput()
    {
        // Opening a FIFO waits for a writer, maybe forever, and opening a device may do things: only a
        // regular file is opened, and one swapped in for it meanwhile is caught by the open that cannot
        // block.
        if (stat(input_.c_str(), &inputStat_) == 0 && !S_ISREG(inputStat_.st_mode))
            return failed(input_ + ": " + notARegularFile(inputStat_.st_mode));
        inputFd_ =
            std::make_unique<UniqueFd>(open(input_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (inputFd_->get() < 0)
            return failed(input_ + ": cannot open: " + errnoText());
        if (fstat(inputFd_->get(), &inputStat_) != 0)
            return failed(input_ + ": cannot open: " + errnoText());
        if (!S_ISREG(inputStat_.st_mode))
            return failed(input_ + ": " + notARegularFile(inputStat_.st_mode));
        if (fcntl(inputFd_->get(), F_SETFL, fcntl(inputFd_->get(), F_GETFL) & ~O_NONBLOCK) != 0)
            return failed(input_ + ": cannot open: " + errnoText());
        return true;
    }

    bool openSound()
    {
        std::string error;
        sound_ = SoundInput::open(inputFd_->get(), error, warning_);
        if (!sound_)
            return failed(input_ + ": " + error);
        info_ = sound_->info();
        if (info_.channels < 1 || info_.channels > 2)
            return failed(input_ + ": has " + std::to_string(info_.channels) +
                          " channels; only mono and stereo can be encoded");
        if (info_.frames <= 0)
            return failed(input_ + ": contains no samples");
        // Below 1 kHz nothing audible is left to encode, and a header that claims 1 Hz would ask for
        // days of output; above 768 kHz no recorder writes.
        if (info_.samplerate < minSampleRate || info_.samplerate > maxSampleRate)
            return failed(input_ + ": has a sample rate of " + std::to_string(info_.samplerate) +
                          " Hz; only 1 kHz to 768 kHz can be encoded");
        return true;
    }

    bool chooseOutput()
    {
        if (options_.outputDir && !options_.output) {
            const std::string& dir = *options_.outputDir;
            struct stat dirStat {};
            if (stat(dir.c_str(), &dirStat) != 0)
                return failed("output directory " + dir +
                              (errno == ENOENT ? std::string(" does not exist") : ": " + errnoText()));
            if (!S_ISDIR(dirStat.st_mode))
                return failed("output directory " + dir + " is not a directory");
        }
        outputPath_ = outputPathFor(options_, info_.format);
        if (sameFile(inputStat_, outputPath_))
            return failed(outputPath_ + ": is the input file itself; the MP3 needs another name");
        return true;
    }

    bool chooseRates()
    {
        outputRate_ = nearestSampleRate(info_.samplerate);
        bitRate_ = nearestBitRate(options_.bitRate, outputRate_);
        if (!options_.vbr && bitRate_ != options_.bitRate)
            report("warning: " + std::to_string(options_.bitRate) + " kbit/s is not possible at " +
                   std::to_string(outputRate_) + " Hz; using " + std::to_string(bitRate_) + " kbit/s");
        if (!warning_.empty())
            report("warning: " + input_ + ": " + warning_);
        mode_ = effectiveMode(options_.mode, info_.channels);
        return true;
    }

    // Every segment of a parallel encode gets a LAME set up like this one; the tags go in the serial
    // one's.
    void configure(lame_global_flags* flags) const
    {
        lame_set_msgf(flags, quietLame);
        lame_set_debugf(flags, quietLame);
        lame_set_num_samples(flags, info_.frames > 0xFFFFFFFF ? 0xFFFFFFFFul : (unsigned long)info_.frames);
        lame_set_in_samplerate(flags, info_.samplerate);
        lame_set_num_channels(flags, info_.channels);
        lame_set_mode(flags, lameMode(mode_));
        if (options_.vbr) {
            // As the lame program's -V: LAME's default method, and the output rate LAME picks for the
            // quality (lower at V7 to V9), so that both give the same file.
            lame_set_VBR(flags, vbr_default);
            lame_set_VBR_quality(flags, float(options_.vbr->quality));
            if (options_.vbr->lowestBitRate) {
                lame_set_brate(flags, *options_.vbr->lowestBitRate);
                lame_set_VBR_min_bitrate_kbps(flags, *options_.vbr->lowestBitRate);
            }
        } else {
            lame_set_out_samplerate(flags, outputRate_);
            lame_set_VBR(flags, vbr_off);
            lame_set_brate(flags, bitRate_);
        }
        if (options_.noPsy)
            lame_set_quality(flags, 9);
        lame_set_bWriteVbrTag(flags, 1); // the Info tag: length, delay and padding for players
        lame_set_write_id3tag_automatic(flags, 0);
    }

    // A segment's LAME, set up and initialised as the serial one; nullptr when it cannot be.
    lame_global_flags* makeLame() const
    {
        lame_global_flags* flags = lame_init();
        if (flags)
            configure(flags);
        if (flags && lame_init_params(flags) < 0) {
            lame_close(flags);
            flags = nullptr;
        }
        return flags;
    }

    bool startLame()
    {
        lame_.reset(lame_init());
        if (!lame_)
            return failed("cannot start the encoder: out of memory");
        configure(lame_.get());
        carried_ = carryTags(inputFd_->get(), sound_->handle(), info_);
        for (const std::string& line : carried_.warnings)
            report("warning: " + input_ + ": " + line);
        if (lame_init_params(lame_.get()) < 0)
            return failed(input_ + ": the encoder cannot take " + std::to_string(info_.samplerate) + " Hz, " +
                          std::to_string(info_.channels) + " channels at " +
                          (options_.vbr ? "-v " + std::to_string(options_.vbr->quality)
                                        : std::to_string(bitRate_) + " kbit/s"));
        const int lameRate = lame_get_out_samplerate(lame_.get());
        if (options_.vbr && options_.vbr->lowestBitRate) {
            // LAME takes the nearest rate its output rate carries, only known now.
            const int asked = *options_.vbr->lowestBitRate;
            const int lowest = nearestBitRate(asked, lameRate);
            if (lowest != asked)
                report("warning: " + std::to_string(asked) + " kbit/s is not possible at " +
                       std::to_string(lameRate) + " Hz; using " + std::to_string(lowest) +
                       " kbit/s as the lowest bit rate");
        }
        return true;
    }

    bool createOutput()
    {
        std::string error;
        output_ = PendingFile::create(outputPath_, error);
        if (!output_)
            return failed(error);
        // The ID3v2 tag comes before the first frame, which LAME's Info tag takes.
        const std::vector<unsigned char>& id3 = carried_.bytes;
        return output_->write(id3.data(), id3.size(), error) || failed(error);
    }

    bool encodeSound()
    {
        progress_ = std::make_unique<Progress>(info_.frames);
        const ParallelOutcome parallel = encodeInParallel();
        if (parallel.result == ParallelOutcome::Failed)
            return failed(parallel.error);
        inSegments_ = parallel.result == ParallelOutcome::Done;
        if (inSegments_) {
            done_ = info_.frames;
            return true;
        }
        return encodeSerially();
    }

    ParallelOutcome encodeInParallel()
    {
        ParallelJob job;
        job.input = input_;
        job.info = info_;
        // Segments are joined where their encoders' states are equal, which is known for constant bit
        // rates only: a variable one is encoded in one piece, whatever --threads says.
        job.threads = options_.vbr ? 1 : options_.threads > 0 ? options_.threads : defaultThreads();
        job.pool = options_.vbr ? nullptr : &pool_;
        const int fd = inputFd_->get();
        const SF_INFO info = info_;
        job.openAt = [fd, info](sf_count_t first) { return openSoundAt(fd, info, first); };
        job.makeLame = [this] { return makeLame(); };
        job.settings = lame_.get();
        job.progress = [this](int64_t encoded) { progress_->advance(encoded); };
        job.streamStart = off_t(carried_.bytes.size());
        return encodeInSegments(job, *output_);
    }

    bool encodeSerially()
    {
        // 32-bit integers carry every sample format at full precision, and in the scale the lame
        // program uses, so both give the same frames.
        std::vector<int> samples(size_t(blockFrames) * size_t(info_.channels));
        // LAME's output grows with the upsampling (8 times from 1 kHz); fewer frames per step keep the
        // buffer small whatever the rate. lame.h asks for 1.25 bytes per sample plus 7200; its flush
        // writes some 17 bytes per unit of upsampling.
        const sf_count_t lameRate = lame_get_out_samplerate(lame_.get());
        const sf_count_t upsampling = (lameRate + info_.samplerate - 1) / info_.samplerate;
        const sf_count_t stepFrames = std::max<sf_count_t>(1, blockFrames / upsampling);
        mp3_.resize(size_t(std::max(stepFrames * upsampling * 5 / 4, 32 * upsampling)) + 7200);
        std::string error;
        for (;;) {
            const sf_count_t frames = sound_->read(samples.data(), stepFrames);
            if (frames <= 0)
                return true;
            const int n = int(frames);
            const int bytes = info_.channels == 2
                                  ? lame_encode_buffer_interleaved_int(lame_.get(), samples.data(), n,
                                                                       mp3_.data(), int(mp3_.size()))
                                  : lame_encode_buffer_int(lame_.get(), samples.data(), samples.data(), n,
                                                           mp3_.data(), int(mp3_.size()));
            if (bytes < 0)
                return failed(input_ + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
            if (!output_->write(mp3_.data(), size_t(bytes), error))
                return failed(error);
            done_ += frames;
            progress_->advance(done_);
        }
    }

    bool checkInputKept()
    {
        // Written to while it was read, the input gives an MP3 of old and new sound mixed; replaced at
        // its name, it is not the file that -delete would remove. Either way the MP3 is not to be
        // trusted.
        if (const std::string change = inputChange(inputFd_->get(), input_, inputStat_); !change.empty())
            return failed(input_ + ": " + change + "; no MP3 is written, and the input is kept");
        if (sf_error(sound_->handle()) != SF_ERR_NO_ERROR)
            return failed(input_ + ": cannot read: " + sound_->error());
        // libsndfile gives SF_COUNT_MAX when it cannot tell the length (an Ogg file with junk after its
        // last page); then whatever it read is the sound.
        if (info_.frames == SF_COUNT_MAX)
            progress_->finish();
        else if (done_ < info_.frames)
            return failed(input_ + ": truncated: it ends after " + std::to_string(done_) + " of its " +
                          std::to_string(info_.frames) + " frames");
        return true;
    }

    bool finishStream()
    {
        std::string error;
        if (!inSegments_) {
            // The segments' run flushed and tagged its own stream.
            const int bytes = lame_encode_flush(lame_.get(), mp3_.data(), int(mp3_.size()));
            if (bytes < 0)
                return failed(input_ + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
            if (!output_->write(mp3_.data(), size_t(bytes), error))
                return failed(error);
            // The first frame was a placeholder; now that the length is known it becomes the Info tag.
            unsigned char tag[tagFrameCapacity];
            const size_t tagSize = lame_get_lametag_frame(lame_.get(), tag, sizeof tag);
            if (tagSize > sizeof tag)
                return failed(input_ + ": encoding failed (tag frame of " + std::to_string(tagSize) +
                              " bytes)");
            if (tagSize > 0 && !output_->writeAt(off_t(carried_.bytes.size()), tag, tagSize, error))
                return failed(error);
        }
        return output_->commit(error) || failed(error);
    }

    bool deleteInputIfAsked()
    {
        if (!options_.deleteInput)
            return true;
        const std::string kept = input_ + ": the MP3 is complete as " + outputPath_ + ", but the input ";
        // The MP3's new name must be on disk before the input's goes.
        if (!syncDirectoryOf(outputPath_))
            return failed(kept + "is kept: cannot flush its directory: " + errnoText());
        if (const std::string change = inputChange(inputFd_->get(), input_, inputStat_); !change.empty())
            return failed(kept + "is kept: " + change);
        if (unlink(input_.c_str()) != 0)
            return failed(kept + "cannot be deleted: " + errnoText());
        return true;
    }

    const Options& options_;
    const std::string& input_;
    CorePool pool_;
    struct stat inputStat_ {};
    std::unique_ptr<UniqueFd> inputFd_;
    std::unique_ptr<SoundInput> sound_;
    std::string warning_;
    SF_INFO info_{};
    std::string outputPath_;
    int outputRate_ = 0;
    int bitRate_ = 0;
    ChannelMode mode_ = ChannelMode::Default;
    std::unique_ptr<lame_global_flags, LameCloser> lame_;
    CarriedTag carried_;
    std::unique_ptr<PendingFile> output_;
    std::unique_ptr<Progress> progress_;
    std::vector<unsigned char> mp3_ = std::vector<unsigned char>(7200);
    bool inSegments_ = false;
    sf_count_t done_ = 0;
};

} // namespace

int encode(const Options& options)
{
    return FileEncode(options).run();
}

} // namespace gogo
