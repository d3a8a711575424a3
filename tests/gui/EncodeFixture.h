// Runs of the real encode queue over a stand-in encoder that records what it was started with and
// when, and behaves as its input file is named (see tests/data/encoders/standin.sh).
#pragma once

#include "AppFixture.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "OptionsView.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "TarnwickLaunch.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace encodefixture {

const std::string kStandIn = TARNWICK_TEST_DATA "/encoders/standin.sh";

// One stand-in process as its log tells.
struct Launch {
    pid_t pid = 0;
    double start = 0;
    double end = -1; // -1: did not end by itself
    std::vector<std::string> args;
    bool overlapped = false;
};

// Records when a widget is shown and hidden.
class VisibilityLog : public QObject {
public:
    explicit VisibilityLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QEvent::Type> events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events.push_back(event->type());
        return false;
    }
};

// The children of this process that have ended but were not reaped.
inline std::vector<pid_t> Zombies()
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
        if (parent == getpid() && state == 'Z')
            zombies.push_back(pid);
    }
    return zombies;
}

inline bool Alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

class EncodeQueue : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        log = dir + "/standin.log";
        qputenv("STANDIN_LOG", QByteArray::fromStdString(log));
        app = TarnwickApp::Instance();
        app->gogoLocation = kStandIn;
        window = new TarnwickWindow();
        app->mainWindow = window;
        window->show();
        progress = window->progressWindow;
    }

    void TearDown() override
    {
        // A failed test may leave a run going: end it and its encoder.
        if (window->encoding)
            window->MessageReceived(Message(MSG_STOP_ENCODING));
        for (const Launch& launch : Launches())
            ThePlatform().Kill(launch.pid);
        EXPECT_TRUE(QTest::qWaitFor([] { return Zombies().empty(); }, 5000)) << "an encoder was never reaped";
        delete window;
        app->mainWindow = nullptr;
        AppFixture::TearDown();
    }

    std::string Entry(const std::string& name) const { return dir + "/" + name; }

    void AddEntries(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            window->filesList->AddFile(Entry(name));
    }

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
            }
        }
        for (pid_t overlapping : overlaps) {
            if (index.count(overlapping))
                launches[index[overlapping]].overlapped = true;
        }
        return launches;
    }

    bool WaitForLaunches(size_t count, int timeout = 10000)
    {
        return QTest::qWaitFor([&] { return Launches().size() >= count; }, timeout);
    }

    bool WaitForRunEnd(int timeout = 20000)
    {
        return QTest::qWaitFor([&] { return !window->encoding; }, timeout);
    }

    // Spins the event loop until the run ends, collecting every progress label it shows.
    std::vector<QString> LabelsUntilRunEnds()
    {
        std::vector<QString> labels;
        const bool ended = QTest::qWaitFor(
            [&] {
                const QString label = progress->fileNumberView->text();
                if (window->encoding && (labels.empty() || labels.back() != label))
                    labels.push_back(label);
                return !window->encoding;
            },
            20000);
        EXPECT_TRUE(ended) << "the run did not end";
        return labels;
    }

    // Every launch of the run started after the one before it had ended.
    void ExpectOneAtATime(const std::vector<Launch>& launches)
    {
        for (size_t i = 0; i < launches.size(); ++i) {
            EXPECT_FALSE(launches[i].overlapped) << "encoder " << i << " started while another ran";
            if (i > 0 && launches[i - 1].end >= 0) {
                EXPECT_GE(launches[i].start, launches[i - 1].end) << "encoder " << i;
            }
        }
    }

    std::vector<Alert::Record> AlertsTitled(const QString& title) const
    {
        std::vector<Alert::Record> found;
        for (const Alert::Record& record : Alert::shown) {
            if (record.title == title)
                found.push_back(record);
        }
        return found;
    }

    std::string log;
    TarnwickApp* app = nullptr;
    TarnwickWindow* window = nullptr;
    TarnwickProgressWindow* progress = nullptr;
};

} // namespace encodefixture
