#include "PreRunCheck.h"

#include "platform/FileSystemKind.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// How long the checks go without a word.
constexpr int kSilentMs = 1000;

void Check(PreRunOutcome& job, AddedFolders added, const std::string& takenAsFat, RunCheckProgress* progress)
{
    job.layout = std::make_shared<const OutputLayout>(LayoutFor(job.options, job.entries, std::move(added)));
    const std::string& out = job.layout->OutputDir();
    const bool fat =
        job.layout->Place() != OutputPlace::BesideSource &&
        ((!takenAsFat.empty() && out.compare(0, takenAsFat.size(), takenAsFat) == 0) || OnFatFileSystem(out));
    job.result = CheckRun(job.entries, *job.layout, fat, progress);
}

} // namespace

PreRunCheck::PreRunCheck(QWidget* owner) : QObject(owner), window(owner), shower(new QTimer(this))
{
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

void PreRunCheck::Start(std::vector<std::string> entries, const EncoderOptions& options, AddedFolders added)
{
    if (thread)
        return;
    job = std::make_shared<PreRunOutcome>();
    job->entries = std::move(entries);
    job->options = options;
    progress = std::make_shared<RunCheckProgress>();
    if (job->entries.size() <= kAtOnce) {
        Check(*job, std::move(added), takenAsFat, progress.get());
        emit Checked(std::move(job));
        return;
    }
    // The thread holds what it works on, whatever becomes of this object.
    thread = QThread::create(
        [checked = job, told = progress, folders = std::move(added), fat = takenAsFat]() mutable {
            Check(*checked, std::move(folders), fat, told.get());
        });
    connect(thread, &QThread::finished, this, &PreRunCheck::Finish);
    thread->start();
    shower->start();
}

void PreRunCheck::Cancel()
{
    if (progress)
        progress->cancel = true;
}

void PreRunCheck::ShowProgress()
{
    if (!thread)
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
    const double total = 2.0 * double(job->entries.size());
    dialog->setValue(int(1000 * std::min(1.0, double(progress->done) / total)));
    dialog->show();
    // Moved on a few times a second while the checks go on.
    shower->setInterval(100);
    shower->start();
}

void PreRunCheck::Finish()
{
    thread->deleteLater();
    thread = nullptr;
    shower->stop();
    shower->setInterval(kSilentMs);
    if (dialog)
        dialog->hide();
    // Stopped by the user: nothing of it counts, even if the checks were done by then.
    if (progress->cancel)
        job->result.cancelled = true;
    emit Checked(std::move(job));
}
