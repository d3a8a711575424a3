#include "TarnwickApp.h"

#include "Alert.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "Tarnwick.h"
#include "core/About.h"
#include "core/EncoderCores.h"
#include "core/ListType.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/ShownText.h"
#include "core/UserState.h"
#include "platform/LibraryUserFiles.h"
#include "platform/PrivateRuntimeDir.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int quitSignalPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    // The signal may land in the middle of any call; a full pipe must not change what it reads in errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TarnwickApp::TarnwickApp(int& argc, char** argv) : QApplication(argc, argv), settings(ThePlatform())
{
    // Before the first window, whose cursor asks for the X resources.
    if (const auto* x11 = nativeInterface<QNativeInterface::QX11Application>())
        KeepXResourcesFromOddUserFiles(x11->display());
    // Before the first themed icon (an alert's).
    std::vector<std::string> iconFolders;
    for (const QString& folder : QIcon::themeSearchPaths())
        iconFolders.push_back(QFile::encodeName(folder).toStdString());
    const std::vector<std::string> keptFolders = IconFoldersWithoutOddThemes(iconFolders);
    if (keptFolders.size() != iconFolders.size()) {
        QStringList kept;
        for (const std::string& folder : keptFolders)
            kept << QFile::decodeName(QByteArray::fromStdString(folder));
        QIcon::setThemeSearchPaths(kept);
    }
    setApplicationName(QString::fromLatin1(APP_NAME));
    setApplicationVersion(QString::fromLatin1(APP_VERSION));
    setDesktopFileName(QString::fromLatin1(DESKTOP_ENTRY_ID).chopped(int(std::strlen(".desktop"))));
    // The program ends by its own quit path, which writes the settings, not by a last window closing.
    setQuitOnLastWindowClosed(false);
    connect(this, &QGuiApplication::commitDataRequest, this,
            [this] { PostMessage(this, Message(B_QUIT_REQUESTED)); });
    // Said after the change that found it, not inside the control's own signal.
    connect(
        &settings, &SettingsStore::CannotKeep, this,
        [this] {
            Alert::Go(
                QStringLiteral("SettingsNotKept"),
                tr("Tarnwick could not keep your settings: neither its executable %1 nor %2 can be written. "
                   "Changes made now are lost when Tarnwick quits.")
                    .arg(FromPath(ThePlatform().ExecutablePath()), FromPath(settings.UserFolder())),
                {}, Alert::Info);
        },
        Qt::QueuedConnection);
}

TarnwickApp::~TarnwickApp()
{
    delete mainWindow.data();
    if (signalNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        delete signalNotifier;
        close(quitSignalPipe[0]);
        close(quitSignalPipe[1]);
        quitSignalPipe[0] = quitSignalPipe[1] = -1;
    }
}

TarnwickWindow* TarnwickApp::MainWindow() const
{
    return mainWindow;
}

void TarnwickApp::SetMainWindow(TarnwickWindow* window)
{
    mainWindow = window;
}

TarnwickApp* TarnwickApp::Instance()
{
    return static_cast<TarnwickApp*>(QCoreApplication::instance());
}

int TarnwickApp::Run(const std::vector<std::string>& paths)
{
    WatchQuitSignals();
    if (!paths.empty()) {
        Message refs(B_REFS_RECEIVED);
        for (const std::string& path : paths)
            refs.refs.push_back(UntraversedPath(path));
        PostMessage(this, std::move(refs));
    }
    PostMessage(this, Message(B_READY_TO_RUN));
    return exec();
}

void TarnwickApp::WatchQuitSignals()
{
    // A quit request from outside (SIGTERM, SIGINT, SIGHUP) takes the same path as "Exit".
    if (pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalNotifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(quitSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // Whoever sent the signal is not at the window to answer a question.
        quitSignalled = true;
        PostMessage(this, Message(B_QUIT_REQUESTED));
    });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool TarnwickApp::event(QEvent* event)
{
    if (event->type() != MessageEvent::EventType())
        return QApplication::event(event);
    const Message& message = static_cast<MessageEvent*>(event)->message;
    switch (message.what) {
    case B_READY_TO_RUN:
        ReadyToRun();
        break;
    case B_REFS_RECEIVED:
        RefsReceived(message);
        break;
    case B_ABOUT_REQUESTED:
        AboutRequested();
        break;
    default:
        MessageReceived(message);
        break;
    }
    return true;
}

void TarnwickApp::ReadyToRun()
{
    if (!launching)
        return;
    launching = false;
    ReadOptions();
    if (settings.SelfRegisterMimeType())
        RegisterMIMEType(false);
    setWindowIcon(ProgramIcon());
    mainWindow = new TarnwickWindow(settings, ThePlatform());
    mainWindow->show();
    // A killed run's FIFO folder is gone by the next start.
    PrivateRuntimeDir::SweepStale(kCoresFolderPrefix);
    // Said over the window, once it is there.
    QMetaObject::invokeMethod(this, &TarnwickApp::SaySkippedFiles, Qt::QueuedConnection);
    // What was handed over at launch is taken as if handed to the running program.
    if (!launchRefs.empty()) {
        Message refs(B_REFS_RECEIVED);
        refs.refs = std::move(launchRefs);
        launchRefs.clear();
        mainWindow->RefsReceived(refs);
    }
}

void TarnwickApp::SaySkippedFiles()
{
    QStringList lines;
    for (const SkippedFile& file : TakeSkippedFiles()) {
        QString why;
        switch (file.outcome) {
        case RegularRead::NotRegular:
            why = tr("not a regular file");
            break;
        case RegularRead::TooLarge:
            why = tr("far too long for what it should hold");
            break;
        case RegularRead::Unusable:
            why = tr("holds nothing Tarnwick can use");
            break;
        default:
            why = tr("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(file.error)));
            break;
        }
        lines << tr("%1 (%2)").arg(ShownPath(file.path), why);
    }
    if (lines.isEmpty())
        return;
    Alert::Go(QStringLiteral("FilesSkipped"),
              tr("Tarnwick passed over these files of its own and went on without them:\n\n%1")
                  .arg(lines.join(QLatin1Char('\n'))),
              {}, Alert::Warning);
}

void TarnwickApp::RefsReceived(const Message& message)
{
    if (launching) {
        launchRefs.insert(launchRefs.end(), message.refs.begin(), message.refs.end());
        return;
    }
    if (mainWindow && !mainWindow->IsClosed())
        mainWindow->RefsReceived(message);
}

void TarnwickApp::MessageReceived(const Message& message)
{
    // Whatever arrives after the main window closed has nowhere to go.
    const bool windowOpen = mainWindow && !mainWindow->IsClosed();
    switch (message.what) {
    case MSG_ADD_FOLDER_CHOSEN:
    case MSG_GOGO_CHOSEN:
    case MSG_OPEN_LIST_CHOSEN:
    case MSG_OUTPUT_DIR_CHOSEN:
    case MSG_SAVE_LIST_CHOSEN:
        if (windowOpen)
            mainWindow->MessageReceived(message);
        break;
    case MSG_INSTALL_MIME_NOW:
        RegisterMIMEType(true);
        break;
    case MSG_DELETE_MIME_NOW:
        UnregisterMIMEType();
        break;
    case B_QUIT_REQUESTED:
        QuitRequested();
        break;
    default:
        break;
    }
}

void TarnwickApp::QuitRequested()
{
    if (quitting)
        return;
    // Closing the window writes the settings once; a running encoder is left to finish. The
    // window may stay, when the user keeps a list they have not saved.
    if (mainWindow && !mainWindow->IsClosed()) {
        if (quitSignalled)
            mainWindow->QuitWithoutQuestions();
        if (!mainWindow->close())
            return;
    }
    quitting = true;
    quit();
}

void TarnwickApp::ReadOptions()
{
    MoveOldUserState();
    settings.Read();
}

void TarnwickApp::WriteOptions()
{
    settings.Write();
}

void TarnwickApp::RegisterMIMEType(bool showResult)
{
    Platform& platform = ThePlatform();
    QString text;
    if (platform.IsMimeTypeInstalled(LIST_MIME_TYPE)) {
        text = tr("MIME type was already installed.");
    } else {
        const int status = platform.InstallMimeType(ListTypeDefinition(platform.ExecutablePath()));
        text = status == 0 ? tr("MIME type successfully installed.") : tr("Error installing MIME type.");
    }
    if (showResult)
        Alert::Go(QStringLiteral("MimeInstalled"), text, {}, Alert::Info);
}

void TarnwickApp::UnregisterMIMEType()
{
    Platform& platform = ThePlatform();
    QString text;
    if (platform.IsMimeTypeInstalled(LIST_MIME_TYPE)) {
        text = platform.DeleteMimeType(LIST_MIME_TYPE) == 0 ? tr("MIME type successfully deleted.")
                                                            : tr("Error deleting MIME type.");
    } else {
        text = tr("Can't delete MIME type; it was not installed.");
    }
    Alert::Go(QStringLiteral("MimeDeleted"), text, {}, Alert::Info);
}

void TarnwickApp::AboutRequested()
{
    // No file of a run starts while the box is open.
    const QPointer<EncodeQueue> queue = mainWindow ? mainWindow->Queue() : nullptr;
    if (queue)
        queue->Hold(true);
    const int pressed = Alert::Go(QStringLiteral("AboutDialog"), QString::fromStdString(AboutText()),
                                  {tr("Go to site"), tr("Close")}, Alert::Info);
    if (queue)
        queue->Hold(false);
    if (pressed == 0)
        ThePlatform().OpenUrl(kWebSite);
}
