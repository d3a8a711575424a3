#include "MainWindow.h"

#include "Alert.h"
#include "Controls.h"
#include "FilesList.h"
#include "FilesView.h"
#include "OptionsView.h"
#include "ProgramView.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"
#include "TarnwickLaunch.h"
#include "core/EncoderCommand.h"
#include "core/Paths.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <csignal>
#include <cstring>
#include <filesystem>

TarnwickWindow::TarnwickWindow(const std::string* listRef) : QMainWindow(nullptr)
{
    // The window's frame is (100, 100)-(540, 380), right and bottom inclusive.
    const QRect frame(QPoint(100, 100), QPoint(540, 380));
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    setGeometry(frame);
    setFixedSize(frame.size());

    progressWindow = new TarnwickProgressWindow(this);

    BuildMenus();
    const int menuBottom = menuBar->sizeHint().height() - 1;

    backView = new QWidget(this);
    backView->setObjectName(QStringLiteral("BackView"));
    setCentralWidget(backView);
    const int right = frame.width() - 1;                    // R, inclusive
    const int bottom = frame.height() - 1 - menuBottom - 1; // B, inclusive

    closeButton = CommandButton(QStringLiteral("CloseButton"), tr("E&xit"), MSG_CLOSE, this, backView,
                                QPoint(right - 79, bottom - 29));
    const int closeWidth = closeButton->width() - 1;
    encodeButton = CommandButton(QStringLiteral("EncodeButton"), tr("&Encode!"), MSG_ENCODE, this, backView,
                                 QPoint(right - 83 - closeWidth, bottom - 29));
    encodeButton->setEnabled(false);

    tabView = new TabView(QRect(QPoint(5, 5), QPoint(right - 5, bottom - 34)), encodeButton, this, backView);
    filesList = tabView->filesView->filesList;

    // Keyboard order follows the eye: the tabs and what they show, then "Encode!", then "Exit".
    setTabOrder(tabView, encodeButton);
    setTabOrder(encodeButton, closeButton);

    if (listRef)
        filesList->Open(TraversedPath(*listRef));
}

TarnwickWindow::~TarnwickWindow()
{
    delete progressWindow;
}

void TarnwickWindow::BuildMenus()
{
    menuBar = QMainWindow::menuBar();
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    menuBar->setNativeMenuBar(false);

    auto item = [this](QMenu* menu, const QString& label, uint32_t code,
                       QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey) {
        QAction* action = menu->addAction(label);
        action->setShortcuts(shortcut);
        // Platforms without a quit key of their own get the one of Linux desktops.
        if (shortcut == QKeySequence::Quit && action->shortcuts().isEmpty())
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(action, &QAction::triggered, this, [this, code] { PostMessage(this, Message(code)); });
    };
    QMenu* list = menuBar->addMenu(tr("&List"));
    list->setObjectName(QStringLiteral("List"));
    item(list, tr("&New"), MSG_NEW_LIST, QKeySequence::New);
    item(list, tr("&Save..."), MSG_SAVE_LIST, QKeySequence::Save);
    item(list, tr("&Open..."), MSG_OPEN_LIST, QKeySequence::Open);
    list->addSeparator();
    item(list, tr("E&xit"), MSG_CLOSE, QKeySequence::Quit);

    QMenu* help = menuBar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("Help"));
    item(help, tr("&Readme"), MSG_README);
    help->addSeparator();
    // "About..." is the application's, not the window's.
    QAction* about = help->addAction(tr("&About..."));
    connect(about, &QAction::triggered, this,
            [] { PostMessage(QCoreApplication::instance(), Message(B_ABOUT_REQUESTED)); });
}

bool TarnwickWindow::event(QEvent* event)
{
    if (event->type() == MessageEvent::EventType()) {
        MessageReceived(static_cast<MessageEvent*>(event)->message);
        return true;
    }
    return QMainWindow::event(event);
}

void TarnwickWindow::MessageReceived(const Message& message)
{
    TarnwickApp* app = TarnwickApp::Instance();
    switch (message.what) {
    case MSG_ADD_FILES:
        tabView->filesView->ShowAddPanel();
        break;
    case MSG_CLOSE:
        // The settings are written when the quitting application closes this window.
        PostMessage(app, Message(B_QUIT_REQUESTED));
        break;
    case MSG_DONT_CLOSE_ON_ADD:
    case MSG_DONT_CLEAR_ON_OPEN:
    case MSG_SELF_REGISTER_MIME:
        tabView->programView->SwitchChanged(message.what);
        break;
    case MSG_ENCODE:
        StartEncoding();
        break;
    case MSG_LOCATE_GOGO:
        tabView->programView->ShowLocateGogoPanel();
        break;
    case MSG_GOGO_LOCATION_CHANGED:
        tabView->programView->GogoLocationChanged();
        break;
    case MSG_GOGO_CHOSEN:
        // A chosen link stays the link: the location follows it at every run.
        if (!message.refs.empty())
            tabView->programView->SetGogoLocation(UntraversedPath(message.refs.front()));
        break;
    case MSG_MOVE_DOWN:
        filesList->MoveDown();
        break;
    case MSG_MOVE_UP:
        filesList->MoveUp();
        break;
    case MSG_NEW_LIST:
        filesList->Clear();
        break;
    case MSG_OPEN_LIST_CHOSEN:
        if (!message.refs.empty())
            filesList->Open(TraversedPath(message.refs.front()));
        break;
    case MSG_OPEN_LIST:
        filesList->ShowOpen();
        break;
    case MSG_README:
        OpenReadme();
        break;
    case MSG_REMOVE_FILES:
        filesList->RemoveFiles();
        break;
    case MSG_INSTALL_MIME_NOW:
        app->RegisterMIMEType(true);
        break;
    case MSG_SKIP_FILE:
        SkipFile();
        break;
    case MSG_SELECT_OUTPUT_DIR:
        tabView->optionsView->ShowOutputDirPanel();
        break;
    case MSG_OUTPUT_DIR_CHOSEN:
        if (!message.refs.empty())
            tabView->optionsView->SetOutputDir(TraversedPath(message.refs.front()));
        break;
    case MSG_SAVE_LIST_CHOSEN:
        if (message.directory && message.name)
            filesList->Save(TraversedPath(*message.directory) + "/" + *message.name);
        break;
    case MSG_STOP_ENCODING:
        StopEncoding();
        break;
    case MSG_SAVE_LIST:
        filesList->ShowSave();
        break;
    case MSG_DELETE_MIME_NOW:
        app->UnregisterMIMEType();
        break;
    default:
        DefaultMessageReceived(message);
        break;
    }
}

void TarnwickWindow::RefsReceived(const Message& message)
{
    for (const std::string& ref : message.refs) {
        const std::string path = TraversedPath(ref);
        if (ThePlatform().FileType(path) == LIST_MIME_TYPE) {
            // A list ends the batch: what follows it is not added.
            filesList->Open(path);
            return;
        }
        filesList->AddFile(path);
    }
}

bool TarnwickWindow::QuitRequested()
{
    TarnwickApp* app = TarnwickApp::Instance();
    app->WriteOptions();
    PostMessage(app, Message(B_QUIT_REQUESTED));
    return true;
}

void TarnwickWindow::closeEvent(QCloseEvent* event)
{
    if (!closed && QuitRequested()) {
        closed = true;
        progressWindow->hide();
    }
    event->accept();
}

void TarnwickWindow::StartEncoding()
{
    // A second "Encode!" queued before the progress window took over would start the list again
    // beside the running encoder.
    if (encoding)
        return;
    const std::string& location = TarnwickApp::Instance()->gogoLocation;
    if (!ExistsTraversed(location)) {
        Alert::Go(
            QStringLiteral("EncodeFailed"),
            tr("%1 not found. Please go to the Program options panel and make sure the \"Gogo location\" "
               "field points directly to Gogo, or a symlink to it (not the directory it is in).")
                .arg(FromPath(location)));
        return;
    }
    gogoRef = TraversedPath(location);
    nextIndex = 0;
    const EncoderOptions options = tabView->optionsView->Options();
    optionString = OptionString(options);
    optionArguments = OptionArguments(options);
    failures.clear();
    encoding = true;
    progressWindow->show();
    progressWindow->move(frameGeometry().topLeft() + QPoint(50, 50));
    ThePlatform().StartWatching(TarnwickApp::Instance());
    EncodeNext();
}

void TarnwickWindow::EncodeNext()
{
    const int count = filesList->CountItems();
    if (nextIndex >= count) {
        ThePlatform().StopWatching();
        EndEncoding();
        return;
    }
    const std::string path = filesList->ItemAt(nextIndex);
    progressWindow->fileNameView->setText(FromPath(path));
    progressWindow->fileNumberView->setText(tr("File %1 of %2").arg(nextIndex + 1).arg(count));
    progressWindow->skipButton->setEnabled(true);
    progressWindow->stopButton->setEnabled(true);

    const int status = TarnwickLaunch(gogoRef, CommandArguments(optionArguments, path), &encoderTeam);
    if (status != 0) {
        Alert::Go(
            QStringLiteral("LaunchFailed"),
            tr("Something bad happened when tried to launch Gogo. Make sure Gogo is where it should be, "
               "isn't running and try again."));
        ThePlatform().StopWatching();
        EndEncoding();
        return;
    }
    currentPath = path;
    currentCommandLine = CommandLine(optionString, path);
    killSent = false;
    ++nextIndex;
}

void TarnwickWindow::EncoderEnded(const Message& notice)
{
    // A kill sent by Skip is no failure; an error exit or any other signal is.
    const bool killedByUs = killSent && notice.termSignal == SIGKILL;
    if ((notice.exitStatus != 0 || notice.termSignal != 0) && !killedByUs)
        failures.push_back({currentPath, currentCommandLine, notice.exitStatus, notice.termSignal});
    EncodeNext();
}

void TarnwickWindow::SkipFile()
{
    if (!encoding)
        return;
    progressWindow->skipButton->setEnabled(false);
    progressWindow->stopButton->setEnabled(false);
    killSent = true;
    ThePlatform().Kill(encoderTeam);
}

void TarnwickWindow::StopEncoding()
{
    if (!encoding)
        return;
    ThePlatform().StopWatching();
    ThePlatform().Kill(encoderTeam);
    EndEncoding();
}

void TarnwickWindow::EndEncoding()
{
    encoding = false;
    nextIndex = 0;
    progressWindow->hide();
    ReportEncodeErrors();
}

void TarnwickWindow::ReportEncodeErrors()
{
    if (failures.empty())
        return;
    constexpr size_t kMaxLines = 20;
    QStringList lines;
    for (size_t i = 0; i < failures.size() && i < kMaxLines; ++i) {
        const EncodeFailure& failure = failures[i];
        const QString how = failure.termSignal != 0
                                ? tr("killed by signal %1 (%2)")
                                      .arg(failure.termSignal)
                                      .arg(QString::fromLocal8Bit(strsignal(failure.termSignal)))
                                : tr("exit status %1").arg(failure.exitStatus);
        lines << tr("%1: %2; command: %3").arg(FromPath(failure.path), how, FromPath(failure.commandLine));
    }
    if (failures.size() > kMaxLines)
        lines << tr("... and %1 more.").arg(failures.size() - kMaxLines);
    failures.clear();
    Alert::Go(QStringLiteral("EncodeErrors"),
              tr("Gogo reported errors for these files:\n") + lines.join(QLatin1Char('\n')));
}

void TarnwickWindow::OpenReadme()
{
    const std::filesystem::path executable = UntraversedPath(ThePlatform().ExecutablePath());
    const std::string readme = (executable.parent_path() / "readme").string();
    if (ExistsTraversed(readme)) {
        ThePlatform().OpenDocument(TraversedPath(readme));
        return;
    }
    Alert::Go(QStringLiteral("ReadmeDialog"), tr("Readme file not found!"));
}
