#include "PreRunCheck.h"

#include "core/ListEntries.h"
#include "platform/FileSystemKind.h"

#include <QProgressDialog>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

namespace {

// How long the checks go without a word.
constexpr int kSilentMs = 1000;
// The checks' threads yield to the window's on a busy machine: a dozen of them in the program beside
// it kept it waiting 100 to 200 ms for its turn.
constexpr int kCheckNice = 19;

void Check(PreRunOutcome& job, AddedFolders added, const std::string& takenAsFat, RunCheckProgress* progress)
{
    job.layout = std::make_shared<const OutputLayout>(LayoutFor(job.options, job.entries, std::move(added)));
    const std::string& out = job.layout->OutputDir();
    const bool fat =
        job.layout->Place() != OutputPlace::BesideSource &&
        ((!takenAsFat.empty() && out.compare(0, takenAsFat.size(), takenAsFat) == 0) || OnFatFileSystem(out));
    job.result = CheckRun(job.entries, *job.layout, fat, progress);
    if (!job.result.collisions.empty() || !job.result.unwritable.empty())
        return;
    job.weights = WeighEntries(job.entries, QThread::idealThreadCount(), progress);
}

} // namespace

PreRunCheck::PreRunCheck(QWidget* owner)
    : QObject(owner), window(owner), copier(new QTimer(this)), shower(new QTimer(this))
{
    connect(copier, &QTimer::timeout, this, &PreRunCheck::CopySlice);
    shower->setSingleShot(true);
    shower->setInterval(kSilentMs);
    connect(shower, &QTimer::timeout, this, &PreRunCheck::ShowProgress);
}

PreRunCheck::~PreRunCheck()
{
    if (thread) {
        progress->cancel = true;
        thread->wait();
    }
}

void PreRunCheck::Start(const ListEntries& list, const EncoderOptions& options, AddedFolders added)
{
    if (IsChecking())
        return;
    job = std::make_shared<PreRunOutcome>();
    job->generation = list.Generation();
    job->options = options;
    progress = std::make_shared<RunCheckProgress>();
    if (size_t(list.Count()) <= kAtOnce) {
        job->entries = list.Paths();
        Check(*job, std::move(added), takenAsFat, progress.get());
        emit Checked(std::move(job));
        return;
    }
    copying = &list;
    folders = std::move(added);
    job->entries.reserve(size_t(list.Count()));
    copier->start();
    shower->start();
}

void PreRunCheck::CopySlice()
{
    // The list may change between two slices: then it is copied afresh, as it is now.
    if (copying->Generation() != job->generation) {
        job->entries.clear();
        job->generation = copying->Generation();
    }
    const std::vector<std::string>& paths = copying->Paths();
    const size_t from = job->entries.size();
    const size_t to = std::min(paths.size(), from + kSlice);
    job->entries.insert(job->entries.end(), paths.begin() + std::ptrdiff_t(from),
                        paths.begin() + std::ptrdiff_t(to));
    if (to < paths.size())
        return;
    copier->stop();
    copying = nullptr;
    // The thread holds what it works on, whatever becomes of this object.
    thread = QThread::create(
        [checked = job, told = progress, added = std::move(folders), fat = takenAsFat]() mutable {
            // Behind the window's own thread, whatever else the machine does. On Linux a thread's
            // nice value is its own, and the threads it starts take it on; where it cannot be
            // set, the checks run as they are.
            (void)setpriority(PRIO_PROCESS, 0, kCheckNice);
            Check(*checked, std::move(added), fat, told.get());
            checked.reset(); // the window's, from now on
        });
    folders = {};
    connect(thread, &QThread::finished, this, &PreRunCheck::Finish);
    thread->start();
}

void PreRunCheck::Cancel()
{
    if (progress)
        progress->cancel = true;
    if (copying) {
        copier->stop();
        copying = nullptr;
        folders = {};
        Finish();
    }
}

void PreRunCheck::ShowProgress()
{
    if (!IsChecking())
        return;
    if (!dialog) {
        dialog =
            new QProgressDialog(tr("Checking the files before encoding..."), tr("Cancel"), 0, 1000, window);
        dialog->setObjectName(QStringLiteral("CheckingFiles"));
        dialog->setWindowTitle(tr("Checking the files"));
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        connect(dialog, &QProgressDialog::canceled, this, &PreRunCheck::Cancel);
    }
    // Each entry counts three times: once a check, and once weighed.
    const double total = 3.0 * double(copying ? size_t(copying->Count()) : job->entries.size());
    dialog->setValue(int(1000 * std::min(1.0, double(progress->done) / total)));
    dialog->show();
    // Moved on a few times a second while the checks go on.
    shower->setInterval(100);
    shower->start();
}

void PreRunCheck::Finish()
{
    if (thread)
        thread->deleteLater();
    thread = nullptr;
    shower->stop();
    shower->setInterval(kSilentMs);
    if (dialog)
        dialog->hide();
    // Stopped by the user: nothing of it counts, even if the checks were done by then.
    if (progress->cancel)
        job->result.cancelled = true;
    std::shared_ptr<PreRunOutcome> checked = std::move(job);
    emit Checked(checked);
    // A million paths take the window tens of milliseconds to free: another thread frees them.
    if (checked.use_count() == 1)
        QThreadPool::globalInstance()->start([freed = std::move(checked)] {});
}
