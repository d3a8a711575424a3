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

int fail(const std::string& message)
{
    report(message);
    return 1;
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

} // namespace

int encode(const Options& options)
{
    const std::string& input = options.input;
    std::string poolError;
    CorePool pool = CorePool::open(options.corePool, poolError);
    if (!poolError.empty())
        return fail(poolError);
    // Opening a FIFO waits for a writer, maybe forever, and opening a device may do things: only a
    // regular file is opened, and one swapped in for it meanwhile is caught by the open that cannot block.
    struct stat inputStat {};
    if (stat(input.c_str(), &inputStat) == 0 && !S_ISREG(inputStat.st_mode))
        return fail(input + ": " + notARegularFile(inputStat.st_mode));
    const UniqueFd inputFd(open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (inputFd.get() < 0)
        return fail(input + ": cannot open: " + errnoText());
    if (fstat(inputFd.get(), &inputStat) != 0)
        return fail(input + ": cannot open: " + errnoText());
    if (!S_ISREG(inputStat.st_mode))
        return fail(input + ": " + notARegularFile(inputStat.st_mode));
    if (fcntl(inputFd.get(), F_SETFL, fcntl(inputFd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return fail(input + ": cannot open: " + errnoText());

    std::string error, warning;
    const std::unique_ptr<SoundInput> sound = SoundInput::open(inputFd.get(), error, warning);
    if (!sound)
        return fail(input + ": " + error);
    const SF_INFO& info = sound->info();
    if (info.channels < 1 || info.channels > 2)
        return fail(input + ": has " + std::to_string(info.channels) +
                    " channels; only mono and stereo can be encoded");
    if (info.frames <= 0)
        return fail(input + ": contains no samples");
    // Below 1 kHz nothing audible is left to encode, and a header that claims 1 Hz would ask for days
    // of output; above 768 kHz no recorder writes.
    if (info.samplerate < minSampleRate || info.samplerate > maxSampleRate)
        return fail(input + ": has a sample rate of " + std::to_string(info.samplerate) +
                    " Hz; only 1 kHz to 768 kHz can be encoded");

    if (options.outputDir && !options.output) {
        const std::string& dir = *options.outputDir;
        struct stat dirStat {};
        if (stat(dir.c_str(), &dirStat) != 0)
            return fail("output directory " + dir +
                        (errno == ENOENT ? std::string(" does not exist") : ": " + errnoText()));
        if (!S_ISDIR(dirStat.st_mode))
            return fail("output directory " + dir + " is not a directory");
    }
    const std::string outputPath = outputPathFor(options, info.format);
    if (sameFile(inputStat, outputPath))
        return fail(outputPath + ": is the input file itself; the MP3 needs another name");

    const int outputRate = nearestSampleRate(info.samplerate);
    const int bitRate = nearestBitRate(options.bitRate, outputRate);
    if (!options.vbr && bitRate != options.bitRate)
        report("warning: " + std::to_string(options.bitRate) + " kbit/s is not possible at " +
               std::to_string(outputRate) + " Hz; using " + std::to_string(bitRate) + " kbit/s");
    if (!warning.empty())
        report("warning: " + input + ": " + warning);
    const ChannelMode mode = effectiveMode(options.mode, info.channels);

    // Every segment of a parallel encode gets a LAME set up like this one; the tags go in this one's.
    const auto configure = [&](lame_global_flags* flags) {
        lame_set_msgf(flags, quietLame);
        lame_set_debugf(flags, quietLame);
        lame_set_num_samples(flags, info.frames > 0xFFFFFFFF ? 0xFFFFFFFFul : (unsigned long)info.frames);
        lame_set_in_samplerate(flags, info.samplerate);
        lame_set_num_channels(flags, info.channels);
        lame_set_mode(flags, lameMode(mode));
        if (options.vbr) {
            // As the lame program's -V: LAME's default method, and the output rate LAME picks for the
            // quality (lower at V7 to V9), so that both give the same file.
            lame_set_VBR(flags, vbr_default);
            lame_set_VBR_quality(flags, float(options.vbr->quality));
            if (options.vbr->lowestBitRate) {
                lame_set_brate(flags, *options.vbr->lowestBitRate);
                lame_set_VBR_min_bitrate_kbps(flags, *options.vbr->lowestBitRate);
            }
        } else {
            lame_set_out_samplerate(flags, outputRate);
            lame_set_VBR(flags, vbr_off);
            lame_set_brate(flags, bitRate);
        }
        if (options.noPsy)
            lame_set_quality(flags, 9);
        lame_set_bWriteVbrTag(flags, 1); // the Info tag: length, delay and padding for players
        lame_set_write_id3tag_automatic(flags, 0);
    };
    const std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame)
        return fail("cannot start the encoder: out of memory");
    configure(lame.get());
    const CarriedTag carried = carryTags(inputFd.get(), sound->handle(), info);
    for (const std::string& line : carried.warnings)
        report("warning: " + input + ": " + line);
    if (lame_init_params(lame.get()) < 0)
        return fail(input + ": the encoder cannot take " + std::to_string(info.samplerate) + " Hz, " +
                    std::to_string(info.channels) + " channels at " +
                    (options.vbr ? "-v " + std::to_string(options.vbr->quality)
                                 : std::to_string(bitRate) + " kbit/s"));
    const int lameRate = lame_get_out_samplerate(lame.get());
    if (options.vbr && options.vbr->lowestBitRate) {
        // LAME takes the nearest rate its output rate carries, only known now.
        const int asked = *options.vbr->lowestBitRate;
        const int lowest = nearestBitRate(asked, lameRate);
        if (lowest != asked)
            report("warning: " + std::to_string(asked) + " kbit/s is not possible at " +
                   std::to_string(lameRate) + " Hz; using " + std::to_string(lowest) +
                   " kbit/s as the lowest bit rate");
    }

    const std::unique_ptr<PendingFile> output = PendingFile::create(outputPath, error);
    if (!output)
        return fail(error);
    // The ID3v2 tag comes before the first frame, which LAME's Info tag takes.
    const std::vector<unsigned char>& id3 = carried.bytes;
    if (!output->write(id3.data(), id3.size(), error))
        return fail(error);

    // 32-bit integers carry every sample format at full precision, and in the scale the lame program
    // uses, so both give the same frames.
    std::vector<int> samples(size_t(blockFrames) * size_t(info.channels));
    // LAME's output grows with the upsampling (8 times from 1 kHz); fewer frames per step keep the
    // buffer small whatever the rate. lame.h asks for 1.25 bytes per
    // sample plus 7200; its flush writes some 17 bytes per unit of upsampling.
    const sf_count_t upsampling = (sf_count_t(lameRate) + info.samplerate - 1) / info.samplerate;
    const sf_count_t stepFrames = std::max<sf_count_t>(1, blockFrames / upsampling);
    std::vector<unsigned char> mp3(size_t(std::max(stepFrames * upsampling * 5 / 4, 32 * upsampling)) + 7200);
    Progress progress(info.frames);
    ParallelJob job;
    job.input = input;
    job.info = info;
    // Segments are joined where their encoders write the same frames, which is known for constant bit
    // rates only: a variable one is encoded in one piece, whatever --threads says.
    job.threads = options.vbr ? 1 : options.threads > 0 ? options.threads : defaultThreads();
    job.pool = options.vbr ? nullptr : &pool;
    job.openAt = [&](sf_count_t first) { return openSoundAt(inputFd.get(), info, first); };
    job.makeLame = [&]() -> lame_global_flags* {
        lame_global_flags* flags = lame_init();
        if (flags)
            configure(flags);
        if (flags && lame_init_params(flags) < 0) {
            lame_close(flags);
            flags = nullptr;
        }
        return flags;
    };
    job.settings = lame.get();
    job.progress = [&](int64_t encoded) { progress.advance(encoded); };
    job.streamStart = off_t(id3.size());
    const ParallelOutcome parallel = encodeInSegments(job, *output);
    if (parallel.result == ParallelOutcome::Failed)
        return fail(parallel.error);
    sf_count_t done = parallel.result == ParallelOutcome::Done ? info.frames : 0;
    while (parallel.result == ParallelOutcome::Declined) {
        const sf_count_t frames = sound->read(samples.data(), stepFrames);
        if (frames <= 0)
            break;
        const int n = int(frames);
        const int bytes = info.channels == 2
                              ? lame_encode_buffer_interleaved_int(lame.get(), samples.data(), n, mp3.data(),
                                                                   int(mp3.size()))
                              : lame_encode_buffer_int(lame.get(), samples.data(), samples.data(), n,
                                                       mp3.data(), int(mp3.size()));
        if (bytes < 0)
            return fail(input + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
        if (!output->write(mp3.data(), size_t(bytes), error))
            return fail(error);
        done += frames;
        progress.advance(done);
    }
    // Written to while it was read, the input gives an MP3 of old and new sound mixed; replaced at its
    // name, it is not the file that -delete would remove. Either way the MP3 is not to be trusted.
    if (const std::string change = inputChange(inputFd.get(), input, inputStat); !change.empty())
        return fail(input + ": " + change + "; no MP3 is written, and the input is kept");
    if (sf_error(sound->handle()) != SF_ERR_NO_ERROR)
        return fail(input + ": cannot read: " + sound->error());
    // libsndfile gives SF_COUNT_MAX when it cannot tell the length (an Ogg file with junk after its
    // last page); then whatever it read is the sound.
    if (info.frames == SF_COUNT_MAX)
        progress.finish();
    else if (done < info.frames)
        return fail(input + ": truncated: it ends after " + std::to_string(done) + " of its " +
                    std::to_string(info.frames) + " frames");

    const int bytes = parallel.result == ParallelOutcome::Done
                          ? 0
                          : lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
    if (bytes < 0)
        return fail(input + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
    if (!output->write(mp3.data(), size_t(bytes), error))
        return fail(error);
    // The first frame was a placeholder; now that the length is known it becomes the Info tag.
    unsigned char tag[tagFrameCapacity];
    const size_t tagSize =
        parallel.result == ParallelOutcome::Done ? 0 : lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    if (tagSize > sizeof tag)
        return fail(input + ": encoding failed (tag frame of " + std::to_string(tagSize) + " bytes)");
    if (tagSize > 0 && !output->writeAt(off_t(id3.size()), tag, tagSize, error))
        return fail(error);
    if (!output->commit(error))
        return fail(error);

    if (options.deleteInput) {
        // The MP3's new name must be on disk before the input's goes.
        if (!syncDirectoryOf(outputPath))
            return fail(input + ": the MP3 is complete as " + outputPath +
                        ", but the input is kept: cannot flush its directory: " + errnoText());
        if (const std::string change = inputChange(inputFd.get(), input, inputStat); !change.empty())
            return fail(input + ": the MP3 is complete as " + outputPath +
                        ", but the input is kept: " + change);
        if (unlink(input.c_str()) != 0)
            return fail(input + ": the MP3 is complete as " + outputPath +
                        ", but the input cannot be deleted: " + errnoText());
    }
    writeStderr("wrote " + outputPath + "\n");
    return 0;
}

} // namespace gogo
