/*
 * Sends one-way messages on the session bus: a method call for a notification, a signal for
 * launcher progress. Both methods get the connection from Bus and send nothing when it is null.
 * SetLauncherProgress also remembers the visibility and time of its last accepted update, to thin
 * out a stream of calls.
 */
#include "platform/DesktopNotices.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr int kProgressEveryMs = 250;

QDBusConnection* Bus()
{
    // Looked up once; a program started without a session bus has none later either.
    static QDBusConnection bus = QDBusConnection::sessionBus();
    // Checked on each call, so a connection lost later also gives null.
    return bus.isConnected() ? &bus : nullptr;
}

} // namespace

DesktopNotices::DesktopNotices(QString entry) : desktopEntry(std::move(entry)) {}

void DesktopNotices::Notify(const QString& summary, const QString& body)
{
    QDBusConnection* bus = Bus();
    if (!bus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QString entryName = desktopEntry;
    // sizeof counts the closing NUL, hence the minus one: eight characters go, and "x.desktop"
    // becomes "x". The ending is not checked, so the entry must have it.
    entryName.chop(int(sizeof(".desktop") - 1));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), entryName);
    // Order and types have to match the Notify signature, hence the explicit uint and int. The 0
    // replaces no earlier notification, and -1 leaves the expiry time to the server.
    call << QStringLiteral("Tarnwick") << uint(0) << entryName << summary << body << QStringList() << hints
         << int(-1);
    // No reply is awaited: the bus drops whatever comes back.
    call.setAutoStartService(false);
    bus->send(call);
}

void DesktopNotices::SetLauncherProgress(double fraction, bool visible)
{
    // Only an update of a bar already shown can be dropped. With calls at 0, 100 and 260 ms, the
    // first and third go out; the second is not sent later.
    if (visible == progressShown && visible && lastProgress.isValid() &&
        lastProgress.elapsed() < kProgressEveryMs)
        return;
    if (!visible && !progressShown)
        return;
    progressShown = visible;
    lastProgress.start();
    QDBusConnection* bus = Bus();
    if (!bus)
        return;
    // Any path will do; the docks listen for the signal wherever it comes from.
    const QString path =
        QStringLiteral("/com/canonical/unity/launcherentry/") +
        QString::fromLatin1(QCryptographicHash::hash(desktopEntry.toUtf8(), QCryptographicHash::Md5).toHex());
    QDBusMessage update = QDBusMessage::createSignal(
        path, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << QStringLiteral("application://") + desktopEntry << properties;
    bus->send(update);
}
