// What the user sees after a run and outside the program while it goes on: marks on the entries
// that failed, a desktop notification when they looked elsewhere, the launcher's progress. The
// desktop's services are stand-ins on a private session bus this test starts.
#include "EncodeFixture.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QVariantMap>

namespace {

using namespace encodefixture;

TEST_F(EncodeWindow, FailedEntriesAreMarkedWithTheirReasonUntilTheListChanges)
{
    AddEntries({"fail.wav", "one.wav", "reason.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    FilesList* list = window->List();
    EXPECT_TRUE(list->IsMarked(0));
    EXPECT_FALSE(list->IsMarked(1));
    EXPECT_TRUE(list->IsMarked(2));
    EXPECT_EQ(list->ItemNote(0), QStringLiteral("exit status 3"));
    EXPECT_EQ(list->ItemNote(1), QStringLiteral("Encoded"));
    EXPECT_EQ(list->ItemNote(2), QStringLiteral("is not a sound file"));
    // Screen readers hear the reason as the entry's description.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(spoken);
    ASSERT_GE(spoken->childCount(), 3);
    EXPECT_EQ(spoken->child(2)->text(QAccessible::Description), QStringLiteral("is not a sound file"));
    EXPECT_EQ(spoken->child(1)->text(QAccessible::Description), QStringLiteral("Encoded"));

    // Selecting changes nothing; a change to the list takes the marks away.
    list->Select(0);
    EXPECT_TRUE(list->IsMarked(0));
    AddEntries({"two.wav"});
    EXPECT_FALSE(list->IsMarked(0));
    EXPECT_FALSE(list->IsMarked(2));

    // A new run starts without the last run's marks.
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(list->IsMarked(0));
    list->Clear();
    EXPECT_FALSE(list->IsMarked(0));
}

// The desktop's side: a notification service and a dock listening for launcher updates.
class StandInDesktop : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    bool failing = false; // answers every notification with an error
    struct Notice {
        QString app, summary, body;
        QVariantMap hints;
        bool answerAwaited = true; // the caller waits for this call's reply
    };
    std::vector<Notice> notices;
    std::vector<QVariantMap> launcher;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        notices.push_back({app, summary, body, hints, message().isReplyRequired()});
        if (failing)
            sendErrorReply(QDBusError::Failed, QStringLiteral("no notifications today"));
        return uint(notices.size());
    }
    // Answered in turn after whatever the caller sent before.
    void Ping() {}
    void Update(const QString& uri, const QVariantMap& properties)
    {
        if (uri == QStringLiteral("application://") + QString::fromLatin1(DESKTOP_ENTRY_ID))
            launcher.push_back(properties);
    }
};

class DesktopNotifications : public EncodeWindow {
protected:
    void SetUp() override
    {
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon (package dbus) is needed";
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 60000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        // The program finds the session bus here; it looks it up once, at its first notice.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        ASSERT_TRUE(desktop.isConnected());
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &service, SLOT(Update(QString, QVariantMap))));
        EncodeWindow::SetUp();
    }

    void TearDown() override
    {
        EncodeWindow::TearDown();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        bus.terminate();
        bus.waitForFinished(5000);
    }

    // A run that takes longer than a glance: one file that reports progress, one that fails.
    void Run(QWidget* activeDuringRun)
    {
        AddEntries({"count.wav", "fail.wav"});
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_TRUE(WaitForLaunches(1));
        activeDuringRun->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(activeDuringRun));
        ASSERT_TRUE(WaitForRunEnd());
    }

    // A call on the program's own connection to the stand-in service, answered: all the program
    // sent the service before has been handled.
    void RoundTrip()
    {
        DeliverPostedEvents();
        const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Ping")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 60000));
    }

    QProcess bus;
    QString address;
    StandInDesktop service;
};

TEST_F(DesktopNotifications, ARunThatEndsUnwatchedIsToldOnTheDesktop)
{
    QWidget elsewhere;
    elsewhere.show();
    Run(&elsewhere);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.notices.empty(); }, 60000)) << "no notification";
    ASSERT_EQ(service.notices.size(), 1u);
    EXPECT_EQ(service.notices[0].app, QStringLiteral("Tarnwick"));
    EXPECT_EQ(service.notices[0].summary, QStringLiteral("Encoding finished"));
    EXPECT_EQ(service.notices[0].body, QStringLiteral("Files encoded: 1, failed: 1."));
    EXPECT_EQ(service.notices[0].hints.value(QStringLiteral("desktop-entry")).toString(),
              QString::fromLatin1(DESKTOP_ENTRY_ID).chopped(8));
    // A desktop slow to answer never holds up the program: it asks for no reply at all.
    EXPECT_FALSE(service.notices[0].answerAwaited);

    // The dock saw the run's progress while it went on, and its end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !service.launcher.empty() &&
                   !service.launcher.back().value(QStringLiteral("progress-visible")).toBool();
        },
        60000));
    ASSERT_GE(service.launcher.size(), 2u);
    EXPECT_TRUE(service.launcher.front().value(QStringLiteral("progress-visible")).toBool());
    double last = -1;
    for (size_t i = 0; i + 1 < service.launcher.size(); ++i) {
        const double shown = service.launcher[i].value(QStringLiteral("progress")).toDouble();
        EXPECT_GE(shown, last);
        EXPECT_LE(shown, 1);
        last = shown;
    }
    EXPECT_TRUE(AlertsTitled(QStringLiteral("EncodeErrors")).size() == 1) << "the alert still comes";
}

TEST_F(DesktopNotifications, NothingIsToldWhileTheWindowIsWatched)
{
    Run(progress);
    RoundTrip();
    EXPECT_TRUE(service.notices.empty());
}

TEST_F(DesktopNotifications, AServiceThatAnswersWithAnErrorChangesNothing)
{
    service.failing = true;
    QWidget elsewhere;
    elsewhere.show();
    Run(&elsewhere);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.notices.empty(); }, 60000));
    RoundTrip();
    EXPECT_EQ(service.notices.size(), 1u) << "told once, not again";
    EXPECT_EQ(AlertsTitled(QStringLiteral("EncodeErrors")).size(), 1u);
    EXPECT_EQ(Alert::Shown().size(), 1u) << "the service's error is nobody's alert";
}

// That nothing waits for the desktop is shown above by the notice that asks for no reply; here the bus
// itself answers that nobody takes the name.
TEST_F(DesktopNotifications, NoServiceNoNotificationButTheAlertComes)
{
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    QWidget elsewhere;
    elsewhere.show();
    Run(&elsewhere);
    DeliverPostedEvents();
    EXPECT_TRUE(service.notices.empty());
    EXPECT_EQ(AlertsTitled(QStringLiteral("EncodeErrors")).size(), 1u);
}

} // namespace

#include "RunAftermathTest.moc"
