#include "MainWindow.h"

#include "Alert.h"
#include "Controls.h"
#include "FilesList.h"
#include "FilesView.h"
#include "ListDocument.h"
#include "OptionsView.h"
#include "PreRunCheck.h"
#include "ProgramView.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "core/EncodeReport.h"
#include "core/LaunchFault.h"
#include "core/ListFile.h"
#include "core/OutputFolder.h"
#include "core/OutputLayout.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/RunSummary.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SharedCores.h"
#include "core/ShownText.h"
#include "core/Translations.h"
#include "core/UserState.h"
#include "platform/Platform.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace {

class AltKeyMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TarnwickWindow::TarnwickWindow(SettingsStore& store, Platform& platformService)
    : QMainWindow(nullptr), settings(store), platform(platformService)
{
    // The window opens at (100, 100), 441 by 281, or larger when its contents need more room.
    const QRect frame(QPoint(100, 100), QPoint(540, 380));

    BuildMenus();

    backView = new QWidget(this);
    backView->setObjectName(QStringLiteral("BackView"));
    setCentralWidget(backView);

    encodeButton = CommandButton(QStringLiteral("EncodeButton"), tr("&Encode!"), MSG_ENCODE, this, backView);
    encodeButton->setEnabled(false);
    tabView = new TabView(QRect(), encodeButton, this, settings, platform, backView);
    closeButton = CommandButton(QStringLiteral("CloseButton"), tr("E&xit"), MSG_CLOSE, this, backView);

    // The tab view 5 in from the edges, the buttons below it at the right, each its preferred size
    // and 5 from the window's right and bottom edges; "Encode!" ends 4 left of where "Exit" starts.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(encodeButton);
    buttons->addSpacing(3);
    buttons->addWidget(closeButton);
    auto* column = new QVBoxLayout(backView);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(4);
    column->addWidget(tabView, 1);
    column->addLayout(buttons);
    RestoreSize(frame);

    filesList = tabView->FilesTab()->List();
    document = new ListDocument(*filesList, settings, this);
    setWindowTitle(document->Title());
    connect(document, &ListDocument::TitleChanged, this, &QWidget::setWindowTitle);
    // An opened list brings the Files tab to the front.
    connect(filesList, &FilesList::ListOpened, tabView, [this] { tabView->setCurrentIndex(0); });

    queue = new EncodeQueue(platform, filesList->Entries(), this);
    connect(queue, &EncodeQueue::RunStarted, this, &TarnwickWindow::ShowRun);
    // What the progress window shows is the queue's: each signal says what changed.
    connect(queue, &EncodeQueue::FileStarted, this, &TarnwickWindow::ShowFile);
    connect(queue, &EncodeQueue::FilesAtOnce, this, [this] { ProgressWindow()->SetNumber(NumberLine()); });
    connect(queue, &EncodeQueue::FileProgress, this, [this] {
        ProgressWindow()->SetFileProgress(queue->Shown().filePercent);
        ShowProgress(false);
    });
    clock = new QTimer(this);
    clock->setInterval(1000);
    // The time line moves once a second, not with every progress line.
    connect(clock, &QTimer::timeout, this, [this] { ShowProgress(true); });
    connect(queue, &EncodeQueue::LaunchFailed, this, &TarnwickWindow::ReportLaunchFailure);
    connect(queue, &EncodeQueue::RunEnded, this, &TarnwickWindow::EndEncoding);
    preRunCheck = new PreRunCheck(this);
    connect(preRunCheck, &PreRunCheck::Checked, this, &TarnwickWindow::CheckedForRun);

    // Keyboard order follows the eye: the tabs and what they show, then "Encode!", then "Exit".
    setTabOrder(tabView, encodeButton);
    setTabOrder(encodeButton, closeButton);
    // The list is what the window is for: the keyboard starts there.
    filesList->setFocus();
}

void TarnwickWindow::RestoreSize(const QRect& frame)
{
    // 441 by 281 at the default font, more where the texts need it; the user may make it larger,
    // and the list takes the room.
    const QSize minimum = minimumSizeHint().expandedTo(frame.size());
    setMinimumSize(minimum);
    QSize size = minimum;
    if (const auto saved = SavedWindowSize())
        size = QSize(saved->first, saved->second).expandedTo(minimum);
    // A size kept on a larger screen is cut to this one.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size()).expandedTo(minimum);
    setGeometry(QRect(frame.topLeft(), size));
}

void TarnwickWindow::KeepSize()
{
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    if (size.isValid())
        SaveWindowSize(size.width(), size.height());
}

TarnwickWindow::~TarnwickWindow()
{
    delete progressWindow;
}

TarnwickProgressWindow* TarnwickWindow::ProgressWindow()
{
    if (!progressWindow) {
        progressWindow = new TarnwickProgressWindow(this);
        // The run's window keeps this one from input: closing it, or the quit key there, is how a
        // run is quit, and asks what becomes of the run.
        progressWindow->setWindowFlag(Qt::WindowCloseButtonHint);
        progressWindow->installEventFilter(this);
        auto* quitKey = new QShortcut(QKeySequence::Quit, progressWindow);
        if (quitKey->key().isEmpty())
            quitKey->setKey(QKeySequence(Qt::CTRL | Qt::Key_Q));
        connect(quitKey, &QShortcut::activated, this, [this] { PostMessage(this, Message(MSG_CLOSE)); });
    }
    return progressWindow;
}

void TarnwickWindow::BuildMenus()
{
    menuBar = QMainWindow::menuBar();
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    menuBar->setNativeMenuBar(false);

    auto item = [this](QMenu* menu, const QString& label, uint32_t code,
                       QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey) -> QAction* {
        QAction* action = menu->addAction(label);
        action->setShortcuts(shortcut);
        // Platforms without a quit or save-as key of their own get the ones of Linux desktops.
        if (shortcut == QKeySequence::Quit && action->shortcuts().isEmpty())
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        if (shortcut == QKeySequence::SaveAs && action->shortcuts().isEmpty())
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        connect(action, &QAction::triggered, this, [this, code] { PostMessage(this, Message(code)); });
        return action;
    };
    QMenu* list = menuBar->addMenu(tr("&List"));
    list->setObjectName(QStringLiteral("List"));
    runBlocked.push_back(item(list, tr("&New"), MSG_NEW_LIST, QKeySequence::New));
    item(list, tr("&Save"), MSG_SAVE_LIST, QKeySequence::Save);
    item(list, tr("Save &As..."), MSG_SAVE_LIST_AS, QKeySequence::SaveAs);
    runBlocked.push_back(item(list, tr("&Open..."), MSG_OPEN_LIST, QKeySequence::Open));
    QMenu* recent = list->addMenu(tr("Open &Recent"));
    runBlocked.push_back(recent->menuAction());
    recent->setObjectName(QStringLiteral("RecentLists"));
    // Read each time the menu opens: another instance may have opened lists, and lists go away.
    // Not read at start-up, which has no need of it.
    connect(list, &QMenu::aboutToShow, this, [this, recent] { ListDocument::FillRecentMenu(recent, this); });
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

    // A lone Alt puts the menu bar under the keyboard, whatever the style's habit; F10 opens its
    // first menu, as in the desktop's other programs.
    // setStyle() does not take the style: the menu bar owns it as a child.
    auto* menuStyle = new AltKeyMenuStyle;
    menuStyle->setParent(menuBar);
    menuBar->setStyle(menuStyle);
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, menuBar,
            [this, list] { menuBar->setActiveAction(list->menuAction()); });
}

bool TarnwickWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The progress window stays while the run goes on; what its close box asks is this window's.
    if (watched == progressWindow && event->type() == QEvent::Close && queue->IsEncoding())
        PostMessage(this, Message(MSG_CLOSE));
    return QMainWindow::eventFilter(watched, event);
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
    QObject* app = QCoreApplication::instance();
    switch (message.what) {
    case MSG_ADD_FILES:
        tabView->FilesTab()->ShowAddPanel();
        break;
    case MSG_ADD_FOLDER:
        tabView->FilesTab()->ShowAddFolderPanel();
        break;
    case MSG_ADD_FOLDER_CHOSEN:
        AddFolders(message);
        break;
    case MSG_CLOSE:
        // The settings are written when the quitting application closes this window.
        PostMessage(app, Message(B_QUIT_REQUESTED));
        break;
    case MSG_ENCODE:
        StartEncoding();
        break;
    case MSG_LOCATE_GOGO:
        tabView->ProgramTab()->ShowLocateGogoPanel();
        break;
    case MSG_GOGO_CHOSEN:
        // A chosen link stays the link: the location follows it at every run.
        if (!message.refs.empty())
            tabView->ProgramTab()->SetGogoLocation(UntraversedPath(message.refs.front()));
        break;
    case MSG_MOVE_DOWN:
        filesList->MoveDown();
        break;
    case MSG_MOVE_UP:
        filesList->MoveUp();
        break;
    case MSG_NEW_LIST:
        document->New();
        break;
    case MSG_OPEN_LIST_CHOSEN:
        if (!message.refs.empty())
            document->Open(TraversedPath(message.refs.front()));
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
    case MSG_DELETE_MIME_NOW:
        // The list type is the application's business.
        SendMessage(app, message);
        break;
    case MSG_SKIP_FILE:
        SkipFile();
        break;
    case MSG_SELECT_OUTPUT_DIR:
        tabView->OptionsTab()->ShowOutputDirPanel();
        break;
    case MSG_OUTPUT_DIR_CHOSEN:
        if (!message.refs.empty())
            tabView->OptionsTab()->SetOutputDir(TraversedPath(message.refs.front()));
        break;
    case MSG_SAVE_LIST_CHOSEN:
        if (message.directory && message.name)
            document->SaveChosen(TraversedPath(*message.directory) + "/" + *message.name);
        break;
    case MSG_STOP_ENCODING:
        StopEncoding();
        break;
    case MSG_SAVE_LIST:
        document->Save();
        break;
    case MSG_SAVE_LIST_AS:
        document->SaveAs();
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
        // A list written by hand, or one that lost its type on the way, is known by its name and
        // its first line, also where the desktop has not heard of the type.
        if (platform.FileType(path) == LIST_MIME_TYPE || LooksLikeListFile(path)) {
            // A list ends the batch: what follows it is not added.
            document->Open(path);
            return;
        }
        filesList->AddFileOrFolder(path);
    }
}

bool TarnwickWindow::QuitRequested()
{
    // What becomes of a run is asked first, then whether to save the list.
    if (!MayQuitDuringRun())
        return false;
    // Saved under a name the panel asks for first, the list quits afterwards. Settled already when
    // the user chose to quit at the run's end.
    if (!unattended && !listSettled &&
        !document->MayDropEntries([this] { PostMessage(this, Message(MSG_CLOSE)); }))
        return false;
    settings.Write();
    PostMessage(QCoreApplication::instance(), Message(B_QUIT_REQUESTED));
    return true;
}

void TarnwickWindow::closeEvent(QCloseEvent* event)
{
    if (!closed && !QuitRequested()) {
        event->ignore();
        return;
    }
    if (!closed) {
        closed = true;
        KeepSize();
        queue->Abandon();
        clock->stop();
        if (progressWindow)
            progressWindow->hide();
    }
    event->accept();
}

void TarnwickWindow::StartEncoding()
{
    if (queue->IsEncoding() || preRunCheck->IsChecking())
        return;
    const std::string& location = settings.GogoLocation();
    if (!ExistsTraversed(location)) {
        Alert::Go(
            QStringLiteral("EncodeFailed"),
            tr("%1 not found. Please go to the Program options panel and make sure the \"Gogo location\" "
               "field points directly to Gogo, or a symlink to it (not the directory it is in).")
                .arg(ShownPath(location)));
        return;
    }
    const EncoderOptions options = tabView->OptionsTab()->Options();
    if (!OutputFolderUsable(options.outputDir))
        return;
    preRunCheck->Start(filesList->Entries(), options, filesList->Added());
}

void TarnwickWindow::CheckedForRun(const std::shared_ptr<const PreRunOutcome>& outcome)
{
    if (outcome->result.cancelled || queue->IsEncoding() || closed)
        return;
    // Edited while it was checked: what was checked is not the list any more.
    if (outcome->generation != filesList->Entries().Generation()) {
        StartEncoding();
        return;
    }
    if (ReportCollidingOutputs(*outcome) || ReportUnwritableNames(*outcome))
        return;
    std::unordered_set<std::string> keep;
    if (!AskAboutExistingOutputs(*outcome, &keep))
        return;
    const std::string& location = settings.GogoLocation();
    const EncoderOptions& options = outcome->options;
    const std::shared_ptr<const OutputLayout>& layout = outcome->layout;
    if (const std::error_code error = MakeOutputFolder(options.outputDir)) {
        ReportOutputFolder({OutputFolderCheck::CannotBeMade, options.outputDir, error}, options.outputDir);
        return;
    }
    // The bundled encoder shares the cores among several files at once; another runs one at a time.
    const std::string encoder = TraversedPath(location);
    runEncoder = encoder;
    const bool bundled = encoder == TraversedPath(DefaultGogoLocation(platform.ExecutablePath()));
    queue->Start(encoder, options, keep, bundled ? UsableCores() : 0, layout, outcome->weights);
}

void TarnwickWindow::ShowBusy(bool busy)
{
    // The list and the commands that change it wait for the run; "Exit", the close box, the
    // saves and Help stay, and a screen reader hears which controls are off.
    tabView->setEnabled(!busy);
    encodeButton->setEnabled(!busy && filesList->CountItems() > 0);
    for (QAction* action : runBlocked)
        action->setEnabled(!busy);
    if (busy)
        backView->setCursor(Qt::BusyCursor);
    else
        backView->unsetCursor();
}

void TarnwickWindow::ShowRun()
{
    ShowBusy(true);
    clock->start();
    filesList->MarkFailures({});
    ProgressWindow()->show();
    progressWindow->move(frameGeometry().topLeft() + QPoint(50, 50));
}

QString TarnwickWindow::NumberLine() const
{
    const ShownRun& shown = queue->Shown();
    const QString number = tr("File %1 of %2").arg(shown.index + 1).arg(shown.count);
    // The file shown is the first of those encoded at once, and its bar is the one shown.
    return shown.atOnce > 1 ? tr("%1 (%2 files at once)").arg(number).arg(shown.atOnce) : number;
}

void TarnwickWindow::ShowFile()
{
    ProgressWindow()->ShowFile(FromPath(queue->Shown().path), NumberLine());
    // A busy bar only once the encoder has stayed silent a while (the queue says so): most tell
    // their progress at once, and a busy bar is drawn at every frame.
    progressWindow->SetFileProgress(queue->Shown().filePercent);
    ShowProgress(true);
}

void TarnwickWindow::ShowProgress(bool times)
{
    const double fraction = queue->Shown().fraction;
    ProgressWindow()->SetRunProgress(fraction);
    if (times) {
        const double elapsed = queue->Shown().ElapsedSeconds();
        progressWindow->SetTimes(elapsed, RunProgress::SecondsLeft(elapsed, fraction));
    }
    platform.ShowLauncherProgress(fraction, true);
}

void TarnwickWindow::SkipFile()
{
    if (!queue->IsEncoding())
        return;
    ProgressWindow()->SkipPressed();
    queue->Skip();
}

void TarnwickWindow::StopEncoding()
{
    if (!queue->IsEncoding())
        return;
    // The run ends once its encoders have: nothing more to skip or stop meanwhile.
    ProgressWindow()->SetButtonsEnabled(false);
    queue->Stop();
}

void TarnwickWindow::EndEncoding(const RunRecord& record)
{
    ShowBusy(false);
    clock->stop();
    platform.ShowLauncherProgress(1, false);
    // Someone who looked elsewhere while it ran hears that it is over; a run of a moment ended
    // while they still looked.
    const bool watched = isActiveWindow() || (progressWindow && progressWindow->isActiveWindow()) ||
                         record.seconds < kUnwatchedSeconds;
    if (progressWindow)
        progressWindow->hide();
    const RunSummary summary = SummariseRun(record, filesList->Entries().Paths());
    MarkRun(record);
    if (!watched || quitWhenRunEnds) {
        platform.Notify(
            tr("Encoding finished").toStdString(),
            tr("Files encoded: %1, failed: %2.").arg(record.Encoded()).arg(record.Failed()).toStdString());
    }
    if (stoppingToQuit) {
        // "Stop encoding and quit": its encoders have ended, nothing of theirs is judged too soon.
        stoppingToQuit = false;
        PostMessage(this, Message(MSG_CLOSE));
        return;
    }
    if (quitWhenRunEnds) {
        // What the user asked for when they chose to quit; the list may still ask to be saved.
        // While that question is still open, its answer decides.
        quitWhenRunEnds = false;
        if (!askingAboutList)
            PostMessage(this, Message(MSG_CLOSE));
        return;
    }
    // A run that started nothing (an empty list, or its first encoder would not start) has nothing
    // to sum up.
    if (record.ended.empty() && record.failures.empty())
        return;
    ShowSummary(summary, record);
}

void TarnwickWindow::MarkRun(const RunRecord& record)
{
    std::vector<FilesList::EntryMark> marks;
    for (const auto& [path, how] : record.ended) {
        if (how == FileEnd::Encoded)
            marks.push_back({path, FilesList::Mark::Encoded, {}});
    }
    for (const EncodeFailure& failure : record.failures)
        marks.push_back({failure.path, FilesList::Mark::Noted, FailureReason(failure)});
    // An encoded file with something to say shows it too; one whose source was only kept encoded
    // as well as any, and is no warning.
    for (const EncodeNote& note : record.notes)
        marks.push_back({note.path, note.warnings.empty() ? FilesList::Mark::Encoded : FilesList::Mark::Noted,
                         NoteText(note)});
    for (const std::string& path : record.deletedSources)
        marks.push_back({path, FilesList::Mark::SourceGone, {}});
    filesList->MarkEntries(marks);
}

void TarnwickWindow::ShowSummary(const RunSummary& summary, const RunRecord& record)
{
    QStringList buttons;
    int show = -1, remove = -1;
    if (!summary.mp3Folder.empty()) {
        show = int(buttons.size());
        buttons << tr("Show MP3s");
    }
    if (!summary.deletedSources.empty()) {
        remove = int(buttons.size());
        buttons << tr("Remove deleted files from the list");
    }
    const int ok = int(buttons.size());
    buttons << QCoreApplication::translate("Alert", "OK");
    const bool errors = ReportsErrors(record.failures);
    const int answer = Alert::Go(errors ? QStringLiteral("EncodeErrors") : QStringLiteral("EncodeNotes"),
                                 RunSummaryText(summary, EncodeErrorsText(record.failures, record.notes)),
                                 buttons, errors ? Alert::Stop : Alert::Info, ok);
    if (answer == show) {
        OpenOrSay(summary.mp3Folder, QStringLiteral("ShowMp3sFailed"),
                  tr("Can't show the folder %1: no program to show folders was found.")
                      .arg(ShownPath(summary.mp3Folder)));
    } else if (answer == remove) {
        filesList->RemoveEntries(summary.deletedSources);
    }
}

bool TarnwickWindow::MayQuitDuringRun()
{
    // Told to quit from outside, nobody may be there to answer: the encoders running are left to
    // finish their files, and nothing further starts.
    if (!queue->IsEncoding() || unattended)
        return true;
    const int answer =
        Alert::Go(QStringLiteral("QuitDuringRun"),
                  tr("Files are still being encoded. Stop encoding and quit now (what is half-written is "
                     "not kept), or keep encoding and quit when the run ends?"),
                  {tr("Stop encoding and quit"), tr("Quit when the run ends"), tr("Cancel")}, Alert::Info, 2);
    // The run may have ended while the question was open.
    if (!queue->IsEncoding())
        return answer != 2;
    if (answer == 0) {
        quitWhenRunEnds = false;
        // The program quits once the encoders have ended and their files are judged.
        stoppingToQuit = true;
        StopEncoding();
        return false;
    }
    quitWhenRunEnds = false;
    if (answer != 1) {
        // Kept running: a later quit asks about the list again.
        listSettled = false;
        return false;
    }
    // Asked now, while someone is there: the program may quit unattended when the run ends. Saved
    // under a name the panel asks for, it quits then too, or at once if the run ended meanwhile.
    // A run that ends while the question is open waits for its answer instead of summing up.
    quitWhenRunEnds = true;
    askingAboutList = true;
    const bool settled = document->MayDropEntries([this] {
        listSettled = true;
        if (queue->IsEncoding())
            quitWhenRunEnds = true;
        else
            PostMessage(this, Message(MSG_CLOSE));
    });
    askingAboutList = false;
    listSettled = settled;
    if (!settled) {
        quitWhenRunEnds = false;
        return false;
    }
    return !queue->IsEncoding();
}

bool TarnwickWindow::OutputFolderUsable(const std::string& folder)
{
    const OutputFolderCheck check = CheckOutputFolder(folder);
    if (check.kind == OutputFolderCheck::Ready || check.kind == OutputFolderCheck::Missing)
        return true;
    ReportOutputFolder(check, folder);
    return false;
}

void TarnwickWindow::ReportOutputFolder(const OutputFolderCheck& check, const std::string& folder)
{
    const QString reason = QString::fromStdString(check.error.message());
    QString text;
    switch (check.kind) {
    case OutputFolderCheck::NotAFolder:
        text = tr("The output directory %1 is not a folder. Choose another one on the Gogo options tab.")
                   .arg(ShownPath(folder));
        break;
    case OutputFolderCheck::ReadOnly:
        text = tr("The output directory %1 cannot be written to (%2). Choose another one on the Gogo "
                  "options tab.")
                   .arg(ShownPath(folder), reason);
        break;
    default:
        text = tr("The output directory %1 does not exist and cannot be made: %2 (%3). Choose another one "
                  "on the Gogo options tab.")
                   .arg(ShownPath(folder), ShownPath(check.blocker), reason);
        break;
    }
    Alert::Go(QStringLiteral("OutputFolder"), text);
}

bool TarnwickWindow::ReportCollidingOutputs(const PreRunOutcome& outcome)
{
    const std::vector<std::string>& entries = outcome.entries;
    const std::vector<OutputCollision>& collisions = outcome.result.collisions;
    if (collisions.empty())
        return false;
    constexpr size_t kMaxGroups = 10;
    QStringList groups;
    for (size_t i = 0; i < collisions.size() && i < kMaxGroups; ++i) {
        QString group = ShownPath(collisions[i].output) + QLatin1Char(':');
        for (size_t entry : collisions[i].entries)
            group += QStringLiteral("\n    ") + ShownPath(entries[entry]);
        groups << group;
    }
    if (collisions.size() > kMaxGroups)
        groups << tr("... and %1 more.").arg(collisions.size() - kMaxGroups);
    Alert::Go(QStringLiteral("OutputCollision"),
              tr("These files would be encoded into the same MP3 file, each replacing the one before. Remove "
                 "or rename all but one of each group, or choose another output directory, then try "
                 "again.\n\n%1")
                  .arg(groups.join(QLatin1Char('\n'))));
    return true;
}

bool TarnwickWindow::ReportUnwritableNames(const PreRunOutcome& outcome)
{
    const std::vector<std::string>& names = outcome.result.unwritable;
    if (names.empty())
        return false;
    constexpr size_t kMaxShown = 10;
    QStringList shown;
    for (size_t i = 0; i < names.size() && i < kMaxShown; ++i)
        shown << ShownPath(names[i]);
    if (names.size() > kMaxShown)
        shown << tr("... and %1 more.").arg(names.size() - kMaxShown);
    Alert::Go(
        QStringLiteral("UnwritableNames"),
        tr("%1 is on a FAT or exFAT file system, which cannot hold these names (no : ? \" * < > | \\ or "
           "control characters, no dot or space at the end, and only UTF-8). Rename these files or folders, "
           "or choose "
           "another output directory, then try again.\n\n%2")
            .arg(ShownPath(outcome.layout->OutputDir()), shown.join(QLatin1Char('\n'))));
    return true;
}

bool TarnwickWindow::AskAboutExistingOutputs(const PreRunOutcome& outcome,
                                             std::unordered_set<std::string>* keep)
{
    const std::vector<std::string>& entries = outcome.entries;
    const OutputLayout& layout = *outcome.layout;
    // An MP3 in the list whose MP3 is that file is there already: the encoder cannot write over
    // what it reads, so it is named and skipped rather than offered to be replaced.
    std::vector<size_t> existing;
    QStringList themselves;
    for (size_t i : outcome.result.existing) {
        if (OutputIdentity(layout.Mp3For(entries[i])) == OutputIdentity(entries[i])) {
            themselves << ShownPath(entries[i]);
            keep->insert(entries[i]);
        } else {
            existing.push_back(i);
        }
    }
    constexpr size_t kMaxShown = 10;
    if (!themselves.isEmpty()) {
        const qsizetype more = themselves.size() - qsizetype(kMaxShown);
        if (more > 0) {
            themselves.resize(kMaxShown);
            themselves << tr("... and %1 more.").arg(more);
        }
        const int answer = Alert::Go(QStringLiteral("Mp3IsSource"),
                                     tr("These MP3 files would be encoded into themselves, so they are "
                                        "skipped:\n\n%1\n\nChoose an output directory to encode them again.")
                                         .arg(themselves.join(QLatin1Char('\n'))),
                                     {tr("Skip them"), tr("Cancel")}, Alert::Info);
        if (answer != 0)
            return false;
    }
    if (existing.empty())
        return true;
    QStringList shown;
    for (size_t i = 0; i < existing.size() && i < kMaxShown; ++i)
        shown << ShownPath(layout.Mp3For(entries[existing[i]]));
    if (existing.size() > kMaxShown)
        shown << tr("... and %1 more.").arg(existing.size() - kMaxShown);
    const int answer = Alert::Go(
        QStringLiteral("ExistingOutputs"),
        tr("These MP3 files already exist, and encoding would replace them:\n\n%1\n\nReplace them, or skip "
           "the files that would replace them?")
            .arg(shown.join(QLatin1Char('\n'))),
        {tr("Replace"), tr("Skip these files"), tr("Cancel")}, Alert::Warning);
    if (answer == 0)
        return true;
    if (answer != 1)
        return false;
    for (size_t i : existing)
        keep->insert(entries[i]);
    return true;
}

void TarnwickWindow::OpenReadme()
{
    const std::filesystem::path executable = UntraversedPath(platform.ExecutablePath());
    std::string readme = (executable.parent_path() / "readme").string();
    // In the language the program speaks, where there is one.
    const std::string language = TranslationLanguage().toStdString();
    if (!language.empty() && ExistsTraversed(readme + "." + language))
        readme += "." + language;
    if (ExistsTraversed(readme)) {
        const std::string target = TraversedPath(readme);
        OpenOrSay(target, QStringLiteral("ReadmeOpenError"),
                  tr("Can't open the readme %1: no program to show it was found.").arg(ShownPath(target)));
        return;
    }
    Alert::Go(QStringLiteral("ReadmeDialog"), tr("Readme file not found!"));
}

void TarnwickWindow::OpenOrSay(const std::string& path, const QString& alert, const QString& text)
{
    // The opener may find nothing only after it started: it is then heard of from the event loop,
    // perhaps when this window is gone.
    const auto say = [window = QPointer<TarnwickWindow>(this), alert, text] {
        if (window)
            Alert::Go(alert, text);
    };
    if (!platform.OpenDocument(path, say))
        say();
}

void TarnwickWindow::ReportLaunchFailure()
{
    const std::string& gogo = runEncoder;
    const LaunchFault fault = DiagnoseLaunch(gogo);
    const QString path = ShownPath(gogo);
    QString why;
    switch (fault.kind) {
    case LaunchFault::NotFound:
        why = tr("Can't start Gogo: %1 was not found.").arg(path);
        break;
    case LaunchFault::NotExecutable:
        why = tr("Can't start Gogo: %1 is not executable. Make it executable (chmod +x), or choose "
                 "another Gogo.")
                  .arg(path);
        break;
    case LaunchFault::NotAProgram:
        why = tr("Can't start Gogo: %1 is not a program.").arg(path);
        break;
    case LaunchFault::MissingInterpreter:
        why = tr("Can't start Gogo: %1 is a script, and its interpreter %2 was not found.")
                  .arg(path, ShownPath(fault.interpreter));
        break;
    case LaunchFault::Unknown:
        why = tr("Something bad happened when tried to launch Gogo. Make sure Gogo is where it should be, "
                 "isn't running and try again.");
        break;
    }
    if (fault.kind != LaunchFault::Unknown)
        why +=
            QLatin1Char(' ') + tr("Please check the \"Gogo location\" field in the Program options panel.");
    Alert::Go(QStringLiteral("LaunchFailed"), why);
}

void TarnwickWindow::AddFolders(const Message& message)
{
    for (const std::string& ref : message.refs) {
        const std::string folder = TraversedPath(ref);
        const int before = filesList->CountItems();
        const int leftOut = filesList->AddFileOrFolder(folder);
        if (leftOut > 0) {
            Alert::Go(QStringLiteral("FilesLeftOut"),
                      tr("From %1: added %2, left out %3 (files already in the list, and MP3s that "
                         "other sound files there would make).")
                          .arg(ShownPath(folder))
                          .arg(filesList->CountItems() - before)
                          .arg(leftOut),
                      {}, Alert::Info);
        } else if (filesList->CountItems() == before) {
            Alert::Go(QStringLiteral("NoSoundFiles"),
                      tr("There are no sound files in %1 or the folders in it.").arg(ShownPath(folder)), {},
                      Alert::Info);
        }
    }
}
