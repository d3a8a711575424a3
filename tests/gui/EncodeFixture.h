// The main window's runs over a stand-in encoder that records what it was started with and when,
// and behaves as its input file is named (see tests/data/encoders/standin.sh).
#pragma once

#include "AppFixture.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "OptionsView.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "support/StandIn.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fstream>

namespace encodefixture {

using namespace standin;

// Records when a widget is shown and hidden.
class VisibilityLog : public QObject {
public:
    // Qt drops an event filter when its object is destroyed, so a log may live on a test's stack
    // and go before the widget it watches.
    explicit VisibilityLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QEvent::Type> events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events.push_back(event->type());
        // False lets the event travel on to the widget, so being watched changes nothing in how it
        // shows or hides.
        return false;
    }
};

class EncodeWindow : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        log.SetPath(dir + "/standin.log");
        // The path goes through the environment, so it must be set before the first encoder is
        // started.
        qputenv("STANDIN_LOG", QByteArray::fromStdString(log.Path()));
        app = TarnwickApp::Instance();
        app->Store().SetGogoLocation(kStandIn);
        window = new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
        app->SetMainWindow(window);
        window->show();
        progress = window->ProgressWindow();
    }

    void TearDown() override
    {
        // A failed test may leave a run going: end it and its encoder.
        if (Encoding())
            window->MessageReceived(Message(MSG_STOP_ENCODING));
        for (const Launch& launch : Launches())
            ThePlatform().Kill(launch.pid);
        for (pid_t child : log.Grandchildren())
            kill(child, SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([] { return Zombies().empty(); }, 60000))
            << "an encoder was never reaped";
        qunsetenv("STANDIN_HOLD");
        delete window;
        app->SetMainWindow(nullptr);
        AppFixture::TearDown();
    }

    // The progress window's controls, found by their view names.
    QLabel* FileName() const { return Find<QLabel>(progress, "FileName"); }
    QLabel* FileNumber() const { return Find<QLabel>(progress, "FileNumber"); }
    QPushButton* SkipButton() const { return Find<QPushButton>(progress, "SkipFile"); }
    QPushButton* StopButton() const { return Find<QPushButton>(progress, "StopEncoding"); }

    std::string Entry(const std::string& name) const { return dir + "/" + name; }

    void AddEntries(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            window->List()->AddFile(Entry(name));
    }

    bool Encoding() const { return window->Queue()->IsEncoding(); }
    std::vector<Launch> Launches() const { return log.Launches(); }
    bool WaitForLaunches(size_t count) const { return log.WaitForLaunches(count); }

    bool WaitForRunEnd(int timeout = 60000)
    {
        return QTest::qWaitFor([&] { return !Encoding(); }, timeout);
    }

    void ExpectLaunchesInAll(size_t count) const { log.ExpectLaunchesInAll(count); }

    // Spins the event loop until the run ends, collecting every progress label it shows. The
    // stand-ins hold their files ($STANDIN_HOLD): each is let go once its label has been seen.
    std::vector<QString> LabelsUntilRunEnds()
    {
        qputenv("STANDIN_HOLD", "1");
        std::vector<QString> labels;
        size_t released = 0;
        const bool ended = QTest::qWaitFor(
            [&] {
                const QString label = FileNumber()->text();
                if (Encoding() && (labels.empty() || labels.back() != label))
                    labels.push_back(label);
                const std::vector<Launch> launches = Launches();
                if (released < launches.size() &&
                    label.startsWith(QStringLiteral("File %1 of ").arg(released + 1))) {
                    StandInLog::Release(launches[released].args.back());
                    ++released;
                }
                return !Encoding();
            },
            60000);
        EXPECT_TRUE(ended) << "the run did not end";
        return labels;
    }

    std::vector<Alert::Record> AlertsTitled(const QString& title) const
    {
        std::vector<Alert::Record> found;
        for (const Alert::Record& record : Alert::Shown()) {
            if (record.title == title)
                found.push_back(record);
        }
        return found;
    }

    StandInLog log;
    TarnwickApp* app = nullptr;
    TarnwickWindow* window = nullptr;
    TarnwickProgressWindow* progress = nullptr;
};

} // namespace encodefixture
