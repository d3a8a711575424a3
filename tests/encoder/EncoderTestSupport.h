// What the encoder tests share: sound files to feed gogo, the real gogo run as a child, and a decoder
// that reads back what it wrote.
#pragma once

#include <map>
#include <set>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace gogotest {

// A sine tone, 440 Hz on the left and 660 Hz on the right.
struct Tone {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 2;
    int rate = 44100;
    double seconds = 2.0;
    double leftAmplitude = 0.5;
    double rightAmplitude = 0.5;
    std::vector<std::pair<int, std::string>> strings = {}; // SF_STR_* and the bytes, as sf_set_string takes
};

// Writes the tone and its strings with libsndfile, clipped to ±1.0 in integer formats; returns the
// number of frames written.
sf_count_t writeWav(const std::string& path, const Tone& tone);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Every file below dir, by path relative to it, with its content; directories map to "<dir>".
std::map<std::string, std::string> snapshot(const std::string& dir);

// A fresh directory in the build tree (a real disk, unlike a tmpfs /tmp), removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int status = -1;   // exit status, or -1 when killed
    int signal = 0;    // the signal that ended it, or 0
    long maxRssKb = 0; // the most memory it held at once
    std::string out;
    std::string err;
    std::vector<std::string> errLines() const;
};

struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool unprivileged = false; // run as nobody when the tests run as root, who may write anywhere
    bool closedOutput = false; // start it with standard output and error closed
    std::vector<std::string> environment = {}; // NAME=value, added to the test's own
};

// What makes gogo see a file system without unnamed temporary files (as FUSE, vfat, NFS or CIFS are):
// a preloaded library under which open(O_TMPFILE) fails with EOPNOTSUPP.
std::vector<std::string> withoutUnnamedFiles();

// Runs the real gogo with args and waits for it.
RunResult runGogo(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the lame program, quiet and without ReplayGain analysis, with args; returns its exit status, or
// -1 when it could not start or was killed.
int runLame(std::vector<std::string> args);

// A gogo whose standard error is a full pipe: it stalls at its first line of progress, mid-encode,
// until the test reads. That makes "killed while encoding" a state the test can reach for certain.
class StalledGogo {
public:
    explicit StalledGogo(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});
    ~StalledGogo();
    StalledGogo(const StalledGogo&) = delete;
    StalledGogo& operator=(const StalledGogo&) = delete;

    // True once gogo holds a file open in dir: it has started writing there.
    bool waitForFileOpenIn(const std::string& dir);
    // True once gogo holds open a file whose path starts with prefix and has written to it. Where
    // temporaries are named, a sweep opens other runs' files in the directory too, and a temporary is
    // gogo's provably only once its first bytes are in.
    bool waitForWrittenFile(const std::string& prefix);
    // Once one of its threads is blocked writing its first line to standard error: the bytes it has
    // read by then (rchar), or -1 when it never blocks there.
    long bytesReadWhenStalled();
    void kill(int signal);
    RunResult finish();

private:
    bool waitForOpenFile(const std::string& prefix, bool written);

    pid_t pid_ = -1;
    int err_ = -1;
};

// What a decoder sees in an MP3 file.
struct Mp3Info {
    std::string error; // empty when the whole file decoded cleanly
    long frames = 0;
    std::set<int> bitRates; // kbit/s, over all frame headers
    std::set<int> modes;    // MPG123_M_*, over all frame headers
    std::set<long> rates;   // Hz, over all frame headers
    long encoderDelay = -1; // from the LAME tag; -1 when there is none
    int channels = 0;
    long long decodedFrames = 0; // with the delay and padding the tag gives cut off
    double rms[2] = {0, 0};      // per decoded channel, full scale 1
    bool startsWithId3v2 = false;
    std::map<std::string, std::string> id3; // ID3v2 text frames and "COMM", as UTF-8, by frame id
};

Mp3Info inspectMp3(const std::string& path);

} // namespace gogotest
