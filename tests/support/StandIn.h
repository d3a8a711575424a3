// The stand-in encoder (tests/data/encoders/standin.sh) and what its log tells: which processes it
// ran as, with which arguments, when, and whether two ever ran at once.
#pragma once

#include "support/TestSupport.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace standin {

inline const std::string kStandIn = TARNWICK_TEST_DATA "/encoders/standin.sh";

// One stand-in process as its log tells.
struct Launch {
    pid_t pid = 0;
    double start = 0;
    double end = -1; // -1: did not end by itself
    std::vector<std::string> args;
    bool overlapped = false;
    // When it drew a core from its --core-pool, and when it gave one back.
    std::vector<double> drew, gave;
};

// The children of this process, running or ended and not yet reaped; only those that have ended
// with `zombiesOnly`.
inline std::vector<pid_t> Children(bool zombiesOnly = false)
{
    std::vector<pid_t> zombies;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && (state == 'Z' || !zombiesOnly))
            zombies.push_back(pid);
    }
    return zombies;
}

// The children of this process that have ended but were not reaped.
inline std::vector<pid_t> Zombies()
{
    return Children(true);
}

inline bool Alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

// The log the stand-ins of one test write to ($STANDIN_LOG).
class StandInLog {
public:
    explicit StandInLog(std::string path = {}) : log(std::move(path)) {}
    void SetPath(std::string path) { log = std::move(path); }
    const std::string& Path() const { return log; }

    std::vector<Launch> Launches() const
    {
        std::vector<Launch> launches;
        std::map<pid_t, size_t> index;
        std::ifstream in(log);
        std::vector<pid_t> overlaps;
        std::string word;
        pid_t pid = 0;
        while (in >> word >> pid) {
            if (word == "overlap") {
                overlaps.push_back(pid);
                continue;
            }
            std::string time;
            in >> time;
            std::replace(time.begin(), time.end(), ',', '.');
            if (word == "start") {
                index[pid] = launches.size();
                Launch launch;
                launch.pid = pid;
                launch.start = std::stod(time);
                std::ifstream args(log + "." + std::to_string(pid) + ".args", std::ios::binary);
                std::string arg;
                while (std::getline(args, arg, '\0'))
                    launch.args.push_back(arg);
                launches.push_back(launch);
            } else if (word == "end" && index.count(pid)) {
                launches[index[pid]].end = std::stod(time);
            } else if (word == "drew" && index.count(pid)) {
                launches[index[pid]].drew.push_back(std::stod(time));
            } else if (word == "gave" && index.count(pid)) {
                launches[index[pid]].gave.push_back(std::stod(time));
            }
        }
        for (pid_t overlapping : overlaps) {
            if (index.count(overlapping))
                launches[index[overlapping]].overlapped = true;
        }
        return launches;
    }

    // Children the stand-ins left behind ("child PID").
    std::vector<pid_t> Grandchildren() const
    {
        std::vector<pid_t> pids;
        std::ifstream in(log);
        std::string word, pid, time;
        while (in >> word >> pid >> time) {
            if (word == "child")
                pids.push_back(std::stoi(pid));
        }
        return pids;
    }

    bool WaitForLaunches(size_t count, int timeout = 60000) const
    {
        return QTest::qWaitFor([&] { return Launches().size() >= count; }, timeout);
    }

    // Once what is posted is handled and every encoder started has ended and been reaped, the log
    // holds every launch there ever was: there were `count`.
    void ExpectLaunchesInAll(size_t count) const
    {
        DeliverPostedEvents();
        EXPECT_TRUE(QTest::qWaitFor([] { return Children().empty(); }, 60000)) << "an encoder runs on";
        DeliverPostedEvents();
        EXPECT_EQ(Launches().size(), count);
    }

    // With $STANDIN_HOLD set, a stand-in holds its file until the test gives its word.
    static void Release(const std::string& input) { std::ofstream(input + ".go").flush(); }

private:
    std::string log;
};

// Every launch of the run started after the one before it had ended.
inline void ExpectOneAtATime(const std::vector<Launch>& launches)
{
    for (size_t i = 0; i < launches.size(); ++i) {
        EXPECT_FALSE(launches[i].overlapped) << "encoder " << i << " started while another ran";
        if (i > 0 && launches[i - 1].end >= 0) {
            EXPECT_GE(launches[i].start, launches[i - 1].end) << "encoder " << i;
        }
    }
}

// Exactly one launch for each of `paths`, in that order, one at a time.
inline void ExpectEachOnceInOrder(const std::vector<Launch>& launches, const std::vector<std::string>& paths)
{
    ASSERT_EQ(launches.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(launches[i].args.back(), paths[i]) << i;
    ExpectOneAtATime(launches);
}

// Sends the test's own output to /dev/null while it lives: encoders that inherit it may flood.
class QuietOutput {
public:
    QuietOutput()
    {
        fflush(stdout);
        fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (int fd : {1, 2}) {
            saved[fd - 1] = dup(fd);
            dup2(null, fd);
        }
        close(null);
    }
    ~QuietOutput()
    {
        for (int fd : {1, 2}) {
            dup2(saved[fd - 1], fd);
            close(saved[fd - 1]);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved[2];
};

} // namespace standin
