#include "core/EncodeQueue.h"

#include "core/EncoderCores.h"
#include "core/EncoderOutput.h"

#include "core/ListEntries.h"
#include "core/OutputLayout.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/RunSummary.h"
#include "core/SharedCores.h"
#include "core/SoundSource.h"
#include "core/TarnwickLaunch.h"
#include "platform/Platform.h"
#include "platform/PrivateRuntimeDir.h"
#include "platform/ProcessEvents.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

// How often a running encoder's output is read, and so how often its bar moves: four times a
// second still looks smooth, and each move costs a frame (at 200 ms, frames were half of what
// the program spent during a run).
constexpr int kListenMs = 250;
// Cores given and still not drawn this long after, by an encoder that is encoding, tell that it has
// no use for more.
constexpr int kUndrawnMs = 100;

} // namespace

EncodeQueue::EncodeQueue(Platform& platformService, const ListEntries& listEntries, QObject* parent)
    : QObject(parent), platform(platformService), entries(listEntries), listener(new QTimer(this))
{
    listener->setInterval(kListenMs);
    connect(listener, &QTimer::timeout, this, &EncodeQueue::Listen);
    connect(&platform.Processes(), &ProcessEvents::Ended, this, &EncodeQueue::EncoderEnded);
}

EncodeQueue::~EncodeQueue()
{
    Abandon();
    if (ready)
        platform.TakeReady(false, nullptr);
}

void EncodeQueue::Start(const std::string& encoder, const EncoderOptions& runOptions,
                        const std::unordered_set<std::string>& keep, int runCores,
                        std::shared_ptr<const OutputLayout> runLayout, const std::vector<double>& weights)
{
    if (encoding)
        return;
    gogoRef = encoder;
    cores = std::max(0, runCores);
    ledger = CoreLedger(cores);
    cursor.Reset(entries);
    stopping = false;
    nextIndex = 0;
    options = runOptions;
    keptExisting = keep;
    optionString = ::OptionString(options);
    writtenOutputs.clear();
    identities.clear();
    ends.clear();
    failures.clear();
    notes.clear();
    deleted.clear();
    record = RunRecord();
    record.layout =
        runLayout ? std::move(runLayout) : std::make_shared<const OutputLayout>(options.outputDir);
    madeFolders.clear();
    record.deletesSources = options.deleteWave;
    // File times may lag the clock by a tick.
    record.started = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    started = 0;
    running.clear();
    spareCores.clear();
    coresDir.reset();
    if (cores > 0) {
        // Without one, each file keeps the threads it starts with.
        coresDir = PrivateRuntimeDir::Create(kCoresFolderPrefix);
    }
    shownPid = 0;
    toldAtOnce = 0;
    runProgress = RunProgress();
    runProgress.Weighed(entries, weights);
    shown = ShownRun();
    shown.clock.start();
    encoding = true;
    emit RunStarted();
    EncodeNext();
}

void EncodeQueue::EncodeNext()
{
    while (encoding && !held && !stopping) {
        const int count = entries.Count();
        nextIndex = cursor.FirstUntaken(entries);
        // An entry added during the run whose MP3 the run wrote already would replace it: not encoded.
        // So is one whose MP3 the user chose to keep.
        while (nextIndex < count) {
            const std::string& entry = entries.At(nextIndex);
            if (keptExisting.count(entry))
                failures.push_back({started++, {entry, {}, 0, 0, {}, false, true}});
            else if (writtenOutputs.count(OutputOf(entry)))
                failures.push_back({started++, {entry, {}, 0, 0, {}, true}});
            else if (std::string why; !MakeFolderFor(entry, &why)) {
                // Failed as an encoder that could not start: among the ended, so counted once.
                const int order = started++;
                const bool words = failures.size() < RunRecord::kWordsKept;
                failures.push_back(
                    {order,
                     {entry,
                      words ? CommandLine(::OptionString(FileOptions(options, *record.layout, entry)), entry)
                            : std::string(),
                      0, 0, words ? why : std::string()}});
                ends.push_back({order, {entry, FileEnd::Failed}});
            } else
                break;
            identities.erase(entry);
            cursor.Take(entries, nextIndex);
            nextIndex = cursor.FirstUntaken(entries);
        }
        if (nextIndex >= count) {
            WithdrawReady();
            if (running.empty())
                EndRun();
            else
                ShareSpareCores();
            return;
        }
        int threads = 0;
        if ((cores == 0 && !running.empty()) || (cores > 0 && (threads = ThreadsFor(nextIndex)) == 0)) {
            MakeReady(nextIndex);
            return;
        }
        if (!StartEntry(nextIndex, threads))
            return;
    }
}

bool EncodeQueue::MakeFolderFor(const std::string& entry, std::string* why)
{
    // Only a kept folder may be missing: the output folder itself is there before the run starts.
    const OutputLayout& layout = *record.layout;
    if (layout.Place() != OutputPlace::KeepFolders)
        return true;
    const std::string folder = layout.FolderFor(entry);
    if (madeFolders.count(folder))
        return true;
    if (!MakeKeptFolder(folder, why)) {
        *why = QCoreApplication::translate("EncodeQueue", "Can't make the folder %1: %2.")
                   .arg(FromPath(folder), QString::fromStdString(*why))
                   .toStdString();
        return false;
    }
    madeFolders.insert(folder);
    return true;
}

EncodeQueue::Running EncodeQueue::Prepare(int index, int threads, std::vector<std::string>* arguments)
{
    const std::string& path = entries.At(index);
    // "Delete wave file" deletes what it says, never a compressed source: that may be the only copy
    // of a master the MP3 cannot give back.
    EncoderOptions own = FileOptions(options, *record.layout, path);
    const bool keepsSource = own.deleteWave && !MayDeleteSource(path);
    if (keepsSource)
        own.deleteWave = false;
    Running made;
    made.path = path;
    made.index = index;
    made.command = CommandLine(::OptionString(own), path);
    made.keepsSource = keepsSource;
    made.output = std::make_unique<EncoderOutput>();
    made.seconds = runProgress.Seconds(entries, index);
    made.startedOn = threads;
    if (threads > 0 && coresDir) {
        if (spareCores.empty()) {
            made.more = EncoderCores::Create(coresDir, std::to_string(++fifos));
        } else {
            made.more = std::move(spareCores.back());
            spareCores.pop_back();
        }
    }
    arguments->clear();
    if (made.more) {
        // One thread, and the others as cores to take: the encoder cuts the input for those it finds
        // as it starts (for every core when there are none), and cores it cannot use stay undrawn,
        // to be taken back.
        *arguments = {"--threads", "1", "--core-pool", EncoderCores::ChildPath()};
    } else if (threads > 0) {
        *arguments = {"--threads", std::to_string(threads)};
    }
    const std::vector<std::string> command = CommandArguments(OptionArguments(own), path);
    arguments->insert(arguments->end(), command.begin(), command.end());
    return made;
}

void EncodeQueue::Enter(Running& encoder, int threads)
{
    if (encoder.more) {
        ledger.Open(encoder.order, 1);
        encoder.more->TellReturned([this, order = encoder.order] { CoresReturned(order); }, kUndrawnMs);
        encoder.more->Give(ledger.Give(encoder.order, threads - 1));
    } else if (threads > 0) {
        ledger.Open(encoder.order, threads);
    }
}

bool EncodeQueue::StartEntry(int index, int threads)
{
    const std::string path = entries.At(index);
    std::vector<std::string> arguments;
    Running added;
    const bool readied = ready && ready->encoder.path == path && ready->generation == entries.Generation();
    if (readied) {
        // It may have started already, at the end that freed its core.
        added = std::move(ready->encoder);
        threads = ready->threads;
        ready.reset();
    } else {
        if (WithdrawReady())
            return true; // it started as the list changed: the next entry is looked for again
        added = Prepare(index, threads, &arguments);
    }
    Written(path);
    cursor.Take(entries, index);
    const bool first = running.empty();
    // Among the running before it starts, so that the run bar counts it as not done yet.
    added.index = index;
    added.order = started++;
    running.push_back(std::move(added));
    if (first) {
        // Shown before it starts, as the file being encoded.
        shownPid = 0;
        shownProgress = -1;
        toldSilent = false;
        fileClock.start();
        shown.index = index;
        shown.count = entries.Count();
        shown.path = path;
        shown.filePercent = 0;
        Measure();
        emit FileStarted(index, entries.Count(), path);
        if (!encoding) {
            if (readied)
                platform.TakeReady(false, nullptr); // dropped, or left to finish as the run's others
            return false;
        }
    }

    Running& encoder = running.back();
    Enter(encoder, threads);
    pid_t pid = 0;
    const int status =
        readied ? platform.TakeReady(true, &pid)
                : TarnwickLaunch(platform, gogoRef, arguments, &pid, encoder.output->Descriptor(),
                                 encoder.more ? encoder.more->ChildDescriptor() : -1, OwnSession());
    if (status != 0) {
        ledger.Close(running.back().order);
        running.pop_back();
        emit LaunchFailed();
        // The others are stopped: a later run must not meet them still writing.
        Stop();
        return false;
    }
    running.back().pid = pid;
    encoderTeam = pid;
    if (first)
        shownPid = pid;
    nextIndex = cursor.FirstUntaken(entries);
    if (!listener->isActive())
        listener->start();
    TellAtOnce();
    return true;
}

bool EncodeQueue::ReadyOnAnEnd(int index)
{
    if (held || stopping || running.empty())
        return false;
    if (cores == 0)
        return true;
    // A file that could use several cores waits for them; one that can use one starts on the first
    // freed, unless a running file would take it first.
    const double seconds = runProgress.Seconds(entries, index);
    const int untaken = cursor.UntakenCount(entries);
    if (RunningCores(seconds, 1, untaken, cores) != 1 || StartingCores(seconds, untaken, 1, true, cores) != 1)
        return false;
    return std::none_of(running.begin(), running.end(), [this, untaken](const Running& encoder) {
        return encoder.more && !ledger.Full(encoder.order) &&
               RunningCores(encoder.seconds, encoder.startedOn, untaken, cores) > ledger.Held(encoder.order);
    });
}

void EncodeQueue::MakeReady(int index)
{
    const bool still = ReadyOnAnEnd(index);
    if (ready && still && ready->encoder.path == entries.At(index) &&
        ready->generation == entries.Generation())
        return;
    // One that started meanwhile is among the running now; what the run waits for is looked at again
    // at the next end.
    if (WithdrawReady() || !still)
        return;
    auto made = std::make_unique<Ready>();
    std::vector<std::string> arguments;
    made->threads = cores == 0 ? 0 : 1;
    made->encoder = Prepare(index, made->threads, &arguments);
    made->generation = entries.Generation();
    const ListEntries* list = &entries;
    std::vector<pid_t> after;
    for (const Running& encoder : running)
        after.push_back(encoder.pid);
    platform.MakeReady(gogoRef, arguments, made->encoder.output->Descriptor(),
                       made->encoder.more ? made->encoder.more->ChildDescriptor() : -1, OwnSession(), after,
                       [list, generation = made->generation] { return list->Generation() == generation; });
    ready = std::move(made);
}

bool EncodeQueue::WithdrawReady()
{
    if (!ready)
        return false;
    pid_t pid = 0;
    const int status = platform.TakeReady(false, &pid);
    const std::unique_ptr<Ready> made = std::move(ready);
    if (status != 0) {
        // Not started, or it could not start: its entry waits as any other.
        if (made->encoder.more)
            spareCores.push_back(std::move(made->encoder.more));
        return false;
    }
    // Started at an end, before the run heard of it: one of the run's encoders now.
    Running& encoder = made->encoder;
    const int index = RunCursor::IndexOf(entries, encoder.path, encoder.index);
    if (index >= 0) {
        Written(encoder.path);
        cursor.Take(entries, index);
        encoder.index = index;
    }
    encoder.order = started++;
    encoder.pid = pid;
    Enter(encoder, made->threads);
    running.push_back(std::move(encoder));
    // Its entry left the list the moment it started: ended, as a file skipped. (Stop ends it with
    // the others.)
    if (index < 0 && !stopping) {
        running.back().killSent = true;
        platform.Kill(pid);
    }
    if (!listener->isActive() && !stopping)
        listener->start();
    ShowFirst();
    TellAtOnce();
    return true;
}

int EncodeQueue::ThreadsFor(int index)
{
    // The files before it come first: it starts only on cores they cannot use.
    ShareSpareCores();
    return StartingCores(runProgress.Seconds(entries, index), cursor.UntakenCount(entries), ledger.Free(),
                         !running.empty(), cores);
}

void EncodeQueue::TakeBack(Running& encoder)
{
    // Only once it encodes, as its progress tells: before, it has had no chance to draw them.
    if (!encoder.more || encoder.more->SinceGiven() < kUndrawnMs || encoder.output->Progress() < 0)
        return;
    ledger.TakenBack(encoder.order, encoder.more->TakeBack());
}

void EncodeQueue::CoresReturned(long order)
{
    for (Running& encoder : running) {
        if (encoder.order != order)
            continue;
        // Before it encodes they are undrawn for want of a chance: the listen tick looks again.
        encoder.output->Read();
        if (encoder.output->Progress() >= 0)
            EncodeNext();
        return;
    }
}

void EncodeQueue::ShareSpareCores()
{
    if (cores == 0 || running.empty())
        return;
    std::vector<FileCores> files;
    const int untaken = cursor.UntakenCount(entries);
    for (Running& encoder : running) {
        TakeBack(encoder);
        const int holds = ledger.Held(encoder.order);
        // One that left cores undrawn has no use for more, nor has one without a FIFO to take them.
        const bool takesMore = encoder.more && !ledger.Full(encoder.order);
        files.push_back(
            {holds, takesMore ? RunningCores(encoder.seconds, encoder.startedOn, untaken, cores) : holds});
    }
    const std::vector<int> shares = ShareInListOrder(files, ledger.Free());
    for (size_t i = 0; i < running.size(); ++i) {
        if (shares[i] > 0)
            running[i].more->Give(ledger.Give(running[i].order, shares[i]));
    }
}

void EncodeQueue::ShowFirst()
{
    Running& first = running.front();
    if (first.pid == shownPid)
        return;
    shownPid = first.pid;
    toldSilent = false;
    fileClock.start();
    first.output->Read();
    shownProgress = first.output->Progress();
    const int index = IndexOf(first);
    shown.index = index < 0 ? cursor.FirstUntaken(entries) : index;
    shown.count = entries.Count();
    shown.path = first.path;
    shown.filePercent = std::max(0, shownProgress);
    Measure();
    emit FileStarted(shown.index, shown.count, shown.path);
    if (encoding && shownProgress >= 0)
        emit FileProgress(shownProgress);
}

double EncodeQueue::RunFraction()
{
    if (!encoding)
        return 0;
    double done = cursor.TakenShare(entries, runProgress);
    for (Running& encoder : running)
        done -= LeftShare(encoder);
    return std::clamp(done, 0.0, 1.0);
}

void EncodeQueue::Written(const std::string& entry)
{
    // Asked for no more: its cached name goes with it, so that a long run keeps one name a file.
    const auto found = identities.find(entry);
    if (found == identities.end()) {
        writtenOutputs.insert(OutputIdentity(record.layout->Mp3For(entry)));
        return;
    }
    writtenOutputs.insert(std::move(found->second));
    identities.erase(found);
}

const std::string& EncodeQueue::OutputOf(const std::string& entry)
{
    // Asked again while the entry waits for cores: its folder is resolved once a run.
    auto found = identities.find(entry);
    if (found == identities.end())
        found = identities.emplace(entry, OutputIdentity(record.layout->Mp3For(entry))).first;
    return found->second;
}

int EncodeQueue::IndexOf(Running& encoder)
{
    return RunCursor::IndexOf(entries, encoder.path, encoder.index);
}

double EncodeQueue::LeftShare(Running& encoder)
{
    const int index = IndexOf(encoder);
    if (index < 0)
        return 0;
    const int percent = encoder.output ? encoder.output->Progress() : -1;
    return runProgress.Share(entries, index) * (1 - std::clamp(percent, 0, 100) / 100.0);
}

void EncodeQueue::Measure()
{
    shown.fraction = RunFraction();
}

void EncodeQueue::Listen()
{
    if (running.empty())
        return;
    // The others' progress is read too, so that their output never piles up unread.
    for (size_t i = 1; i < running.size(); ++i)
        running[i].output->Read();
    // Cores an encoder left undrawn go to another, or to the next file.
    if (cores > 0) {
        EncodeNext();
        if (running.empty())
            return;
    }
    EncoderOutput& output = *running.front().output;
    output.Read();
    // The run bar moves with every file's progress, told or not.
    Measure();
    if (output.Progress() != shownProgress) {
        shownProgress = output.Progress();
        shown.filePercent = std::max(0, shownProgress);
        emit FileProgress(shownProgress);
    } else if (shownProgress < 0 && !toldSilent && fileClock.elapsed() >= kSilentMs) {
        // Silent, or talking without telling its progress.
        toldSilent = true;
        shown.filePercent = -1;
        emit FileProgress(-1);
    }
}

void EncodeQueue::EncoderEnded(pid_t pid, const std::string& executable, int exitStatus, int termSignal)
{
    // Only the run's own processes move it on.
    if (!encoding || executable != gogoRef)
        return;
    const auto ended = std::find_if(running.begin(), running.end(),
                                    [pid](const Running& encoder) { return encoder.pid == pid; });
    if (ended == running.end())
        return;
    // A kill sent by Skip or Stop is no failure; an error exit or any other signal is.
    const bool killedByUs = ended->killSent && termSignal == SIGKILL;
    FileEnd how = FileEnd::Failed;
    if (exitStatus == 0 && termSignal == 0)
        how = FileEnd::Encoded;
    else if (killedByUs)
        how = JudgeEnded(*ended);
    if (how == FileEnd::Encoded) {
        ended->output->ReadAll();
        EncodeNote note{ended->path, {}, ended->keepsSource};
        for (const std::string& warning : ended->output->Warnings())
            note.warnings.push_back(OwnWords(warning, gogoRef, ended->path));
        if (note.sourceKept || !note.warnings.empty())
            notes.push_back({ended->order, std::move(note)});
        // Decided once, here: the encoder deletes the source only once its MP3 is complete.
        if (options.deleteWave && !ended->keepsSource && SourceGone(ended->path))
            deleted.push_back({ended->order, ended->path});
    } else if (how == FileEnd::Failed) {
        ended->output->ReadAll();
        const bool words = failures.size() < RunRecord::kWordsKept;
        failures.push_back(
            {ended->order,
             {ended->path, words ? ended->command : std::string(), exitStatus, termSignal,
              words ? OwnWords(ended->output->Reason(), gogoRef, ended->path) : std::string()}});
    }
    const std::string path = ended->path;
    ends.push_back({ended->order, {path, how}});
    ledger.Close(ended->order);
    if (ended->more) {
        // Nothing holds it now: what the encoder drew died with it.
        ended->more->StopTelling();
        ended->more->TakeBack();
        spareCores.push_back(std::move(ended->more));
    }
    running.erase(ended);
    emit FileEnded(path, how);
    if (!encoding)
        return;
    if (stopping) {
        if (running.empty())
            EndRun();
        return;
    }
    if (!running.empty())
        ShowFirst();
    EncodeNext();
    TellAtOnce();
}

void EncodeQueue::TellAtOnce()
{
    if (encoding && int(running.size()) != toldAtOnce) {
        toldAtOnce = int(running.size());
        shown.atOnce = toldAtOnce;
        emit FilesAtOnce(toldAtOnce);
    }
}

FileEnd EncodeQueue::JudgeEnded(const Running& encoder)
{
    const FileEnd cut = encoder.stopped ? FileEnd::Stopped : FileEnd::Skipped;
    if (cores > 0) {
        // The bundled encoder puts its MP3 at its name only by renaming it there once complete; what
        // it wrote before that is in a temporary beside it, which its end left behind.
        RemoveKilledTemporary(record.layout->Mp3For(encoder.path));
        return Mp3WrittenSince(encoder.path, *record.layout, record.started) ? FileEnd::Encoded : cut;
    }
    // Another Gogo may write in place: what it wrote while its source is still there may be half an
    // MP3; with the source gone, it had finished and deleted it.
    if (SourceGone(encoder.path))
        return Mp3WrittenSince(encoder.path, *record.layout, record.started) ? FileEnd::Encoded : cut;
    RemoveHalfWritten(encoder.path, *record.layout, record.started);
    return cut;
}

void EncodeQueue::Skip()
{
    if (!encoding || stopping || running.empty())
        return;
    running.front().killSent = true;
    platform.Kill(running.front().pid);
}

void EncodeQueue::Stop()
{
    if (!encoding || stopping)
        return;
    stopping = true;
    listener->stop();
    // One that started at an end the run has not heard of yet is ended with the others.
    WithdrawReady();
    for (Running& encoder : running) {
        encoder.killSent = true;
        encoder.stopped = true;
        platform.Kill(encoder.pid);
    }
    // Each file is judged once its encoder has ended: one may be deleting its source right now.
    if (running.empty())
        EndRun();
}

void EncodeQueue::Abandon()
{
    if (!encoding)
        return;
    encoding = false;
    stopping = false;
    nextIndex = 0;
    listener->stop();
    // One that started is left to finish its file as the others are.
    platform.TakeReady(false, nullptr);
    ready.reset();
    running.clear();
    spareCores.clear();
    coresDir.reset();
}

void EncodeQueue::Hold(bool hold)
{
    held = hold;
    if (held)
        WithdrawReady();
    else
        EncodeNext();
}

void EncodeQueue::EndRun()
{
    encoding = false;
    stopping = false;
    nextIndex = 0;
    listener->stop();
    running.clear();
    spareCores.clear();
    coresDir.reset();
    const auto inOrder = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto sorted = [&](auto& from, auto& to) {
        std::stable_sort(from.begin(), from.end(), inOrder);
        to.clear();
        to.reserve(from.size());
        for (auto& item : from)
            to.push_back(std::move(item.second));
        from.clear();
    };
    sorted(ends, record.ended);
    sorted(failures, record.failures);
    sorted(notes, record.notes);
    sorted(deleted, record.deletedSources);
    record.seconds = shown.ElapsedSeconds();
    emit RunEnded(record);
}
