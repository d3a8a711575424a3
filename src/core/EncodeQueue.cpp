#include "core/EncodeQueue.h"

#include "core/EncoderCores.h"
#include "core/EncoderOutput.h"

#include "core/ListEntries.h"
#include "core/OutputLayout.h"
#include "core/OutputNames.h"
#include "core/Paths.h"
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
}

void EncodeQueue::Start(const std::string& encoder, const EncoderOptions& runOptions,
                        const std::unordered_set<std::string>& keep, int runCores,
                        std::shared_ptr<const OutputLayout> runLayout)
{
    if (encoding)
        return;
    gogoRef = encoder;
    cores = std::max(0, runCores);
    nextIndex = 0;
    options = runOptions;
    keptExisting = keep;
    optionString = ::OptionString(options);
    optionArguments = OptionArguments(options);
    layout = runLayout ? std::move(runLayout) : std::make_shared<OutputLayout>(options.outputDir);
    madeFolders.clear();
    writtenOutputs.clear();
    identities.clear();
    takenPaths.clear();
    taken.clear();
    takenGeneration = entries.Generation();
    failures.clear();
    runNotes.clear();
    notes.clear();
    started = 0;
    running.clear();
    spareCores.clear();
    coresDir.reset();
    if (cores > 0) {
        // Without one, each file keeps the threads it starts with.
        coresDir = PrivateRuntimeDir::Create(kCoresFolderPrefix);
    }
    shownPid = 0;
    runProgress = RunProgress();
    encodedCount = 0;
    runClock.start();
    encoding = true;
    emit RunStarted();
    EncodeNext();
}

void EncodeQueue::EncodeNext()
{
    while (encoding && !held) {
        const int count = entries.Count();
        nextIndex = FirstUntaken();
        // An entry added during the run whose MP3 the run wrote already would replace it: not encoded.
        // So is one whose MP3 the user chose to keep.
        while (nextIndex < count) {
            const std::string& entry = entries.At(nextIndex);
            if (keptExisting.count(entry))
                failures.push_back({started++, {entry, {}, 0, 0, {}, false, true}});
            else if (writtenOutputs.count(OutputOf(entry)))
                failures.push_back({started++, {entry, {}, 0, 0, {}, true}});
            else if (std::string why; !MakeFolderFor(entry, &why))
                failures.push_back(
                    {started++,
                     {entry, CommandLine(::OptionString(FileOptions(options, *layout, entry)), entry), 0, 0,
                      why}});
            else
                break;
            Take(nextIndex);
            nextIndex = FirstUntaken();
        }
        if (nextIndex >= count) {
            if (running.empty())
                EndRun();
            else
                ShareSpareCores();
            return;
        }
        int threads = 0;
        int wanted = 0;
        if (cores == 0) {
            if (!running.empty())
                return;
        } else {
            ShareSpareCores();
            if ((threads = ThreadsFor(nextIndex, wanted)) == 0)
                return;
        }
        if (!StartEntry(nextIndex, threads, wanted))
            return;
    }
}

bool EncodeQueue::StartEntry(int index, int threads, int wanted)
{
    const std::string path = entries.At(index);
    writtenOutputs.insert(OutputOf(path));
    Take(index);
    const bool first = running.empty();
    // Among the running before it starts, so that the run bar counts it as not done yet.
    // "Delete wave file" deletes what it says, never a compressed source: that may be the only copy
    // of a master the MP3 cannot give back.
    EncoderOptions own = FileOptions(options, *layout, path);
    const bool keepsSource = own.deleteWave && !MayDeleteSource(path);
    if (keepsSource)
        own.deleteWave = false;
    running.push_back({0, path, index, threads, started++, CommandLine(::OptionString(own), path),
                       keepsSource, std::make_unique<EncoderOutput>(), false, nullptr, 0, false, wanted});
    if (threads > 0 && coresDir) {
        if (spareCores.empty()) {
            running.back().more = EncoderCores::Create(coresDir, std::to_string(started));
        } else {
            running.back().more = std::move(spareCores.back());
            spareCores.pop_back();
        }
    }
    if (first) {
        // Shown before it starts, as the file being encoded.
        shownPid = 0;
        shownProgress = -1;
        toldSilent = false;
        fileClock.start();
        emit FileStarted(index, entries.Count(), path);
        if (!encoding)
            return false;
    }

    std::vector<std::string> arguments;
    if (Running& encoder = running.back(); encoder.more) {
        // One thread, and the others as cores to take: the encoder cuts the input for those it finds
        // as it starts (for every core when there are none), and cores it cannot use stay undrawn,
        // to be taken back.
        arguments = {"--threads", "1", "--core-pool", encoder.more->Path()};
        encoder.more->Give(threads - 1);
        encoder.given = threads - 1;
        encoder.threads = 1;
    } else if (threads > 0) {
        arguments = {"--threads", std::to_string(threads)};
    }
    const std::vector<std::string> command = CommandArguments(OptionArguments(own), path);
    arguments.insert(arguments.end(), command.begin(), command.end());
    pid_t pid = 0;
    const int status =
        TarnwickLaunch(platform, gogoRef, arguments, &pid, running.back().output->Descriptor());
    if (status != 0) {
        running.pop_back();
        emit LaunchFailed();
        // The others are stopped: a later run must not meet them still writing.
        for (const Running& encoder : running)
            platform.Kill(encoder.pid);
        EndRun();
        return false;
    }
    running.back().pid = pid;
    encoderTeam = pid;
    if (first)
        shownPid = pid;
    nextIndex = FirstUntaken();
    if (!listener->isActive())
        listener->start();
    return true;
}

int EncodeQueue::ThreadsFor(int index, int& wanted)
{
    // Their progress as last read, which does where the cores free suffice; where the file must wait
    // or start on fewer, how soon the others end decides, and that is read afresh.
    const double next = runProgress.Share(entries, index);
    const double waiting = std::max(0.0, 1.0 - TakenShare());
    std::vector<RunningShare> shares;
    int busy = 0;
    for (Running& encoder : running) {
        TakeBack(encoder);
        shares.push_back({LeftShare(encoder), encoder.threads + encoder.given});
        busy += encoder.threads + encoder.given;
    }
    if (ThreadsWanted(next, waiting, shares, cores) > cores - busy) {
        shares.clear();
        for (Running& encoder : running) {
            encoder.output->Read();
            shares.push_back({LeftShare(encoder), encoder.threads + encoder.given});
        }
    }
    wanted = ThreadsWanted(next, waiting, shares, cores);
    if (!coresDir)
        return ThreadsForNext(next, waiting, shares, cores);
    // Encoders that take cores as they free up: while files wait for every free core, each starts on
    // one, which costs no join; the cores the first to end free go to those that would end last.
    const int free = std::max(0, cores - busy);
    if (UntakenCount() >= free)
        wanted = std::min(wanted, 1);
    return std::min(wanted, free);
}

void EncodeQueue::TakeBack(Running& encoder)
{
    // Only once it encodes, as its progress tells: before, it has had no chance to draw them.
    if (!encoder.more || encoder.more->SinceGiven() < kUndrawnMs || encoder.output->Progress() < 0)
        return;
    const int back = encoder.more->TakeBack();
    encoder.given = std::max(0, encoder.given - back);
    encoder.full |= back > 0;
}

void EncodeQueue::ShareSpareCores()
{
    if (cores == 0 || running.empty())
        return;
    int busy = 0;
    for (Running& encoder : running) {
        TakeBack(encoder);
        busy += encoder.threads + encoder.given;
    }
    int spare = cores - busy;
    for (Running& encoder : running) {
        const int shortOf = std::min(spare, encoder.wanted - encoder.threads - encoder.given);
        if (!encoder.more || encoder.full || shortOf <= 0)
            continue;
        encoder.more->Give(shortOf);
        encoder.given += shortOf;
        spare -= shortOf;
    }
    // The rest is kept for the files not started yet.
    if (FirstUntaken() < entries.Count())
        return;
    for (; spare > 0; --spare) {
        // One at a time to the encoder that, at its pace now, ends last.
        Running* last = nullptr;
        double lastEnd = 0;
        for (Running& encoder : running) {
            if (!encoder.more || encoder.full)
                continue;
            const double end = LeftShare(encoder) / (encoder.threads + encoder.given);
            if (!last || end > lastEnd) {
                last = &encoder;
                lastEnd = end;
            }
        }
        if (!last)
            return;
        last->more->Give(1);
        ++last->given;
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
    emit FileStarted(index < 0 ? FirstUntaken() : index, entries.Count(), first.path);
    if (encoding && shownProgress >= 0)
        emit FileProgress(shownProgress);
}

double EncodeQueue::RunFraction()
{
    if (!encoding)
        return 0;
    double done = TakenShare();
    for (Running& encoder : running)
        done -= LeftShare(encoder);
    return std::clamp(done, 0.0, 1.0);
}

const std::string& EncodeQueue::OutputOf(const std::string& entry)
{
    // Asked again while the entry waits for cores: its folder is resolved once a run.
    auto found = identities.find(entry);
    if (found == identities.end())
        found = identities.emplace(entry, OutputIdentity(layout->Mp3For(entry))).first;
    return found->second;
}

bool EncodeQueue::MakeFolderFor(const std::string& entry, std::string* why)
{
    // Only a kept folder may be missing: the output folder itself is there before the run starts.
    if (layout->Place() != OutputPlace::KeepFolders)
        return true;
    const std::string folder = layout->FolderFor(entry);
    if (madeFolders.count(folder))
        return true;
    if (!MakeOutputFolder(folder, why)) {
        *why = QCoreApplication::translate("EncodeQueue", "Can't make the folder %1: %2.")
                   .arg(FromPath(folder), QString::fromStdString(*why))
                   .toStdString();
        return false;
    }
    madeFolders.insert(folder);
    return true;
}

int EncodeQueue::FirstUntaken()
{
    const int count = entries.Count();
    if (takenGeneration != entries.Generation() || int(taken.size()) != count) {
        // The list changed: find again which entries the run has taken.
        takenGeneration = entries.Generation();
        taken.assign(size_t(count), 0);
        std::unordered_map<std::string, int> seen;
        for (int i = 0; i < count; ++i) {
            const auto found = takenPaths.find(entries.At(i));
            taken[size_t(i)] = found != takenPaths.end() && seen[found->first]++ < found->second;
        }
        nextIndex = 0;
    }
    while (nextIndex < count && taken[size_t(nextIndex)])
        ++nextIndex;
    return nextIndex;
}

int EncodeQueue::UntakenCount()
{
    FirstUntaken();
    return int(std::count(taken.begin(), taken.end(), 0));
}

void EncodeQueue::Take(int index)
{
    FirstUntaken();
    ++takenPaths[entries.At(index)];
    taken[size_t(index)] = 1;
}

double EncodeQueue::TakenShare()
{
    FirstUntaken();
    double share = 0;
    for (int i = 0; i < int(taken.size()); ++i) {
        if (taken[size_t(i)])
            share += runProgress.Share(entries, i);
    }
    return share;
}

int EncodeQueue::IndexOf(Running& encoder)
{
    if (encoder.index < entries.Count() && entries.At(encoder.index) == encoder.path)
        return encoder.index;
    const std::vector<std::string>& paths = entries.Paths();
    const auto found = std::find(paths.begin(), paths.end(), encoder.path);
    if (found == paths.end())
        return -1;
    return encoder.index = int(found - paths.begin());
}

double EncodeQueue::LeftShare(Running& encoder)
{
    const int index = IndexOf(encoder);
    if (index < 0)
        return 0;
    const int percent = encoder.output ? encoder.output->Progress() : -1;
    return runProgress.Share(entries, index) * (1 - std::clamp(percent, 0, 100) / 100.0);
}

double EncodeQueue::ElapsedSeconds() const
{
    return runClock.isValid() ? runClock.elapsed() / 1000.0 : 0;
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
    if (output.Progress() != shownProgress) {
        shownProgress = output.Progress();
        emit FileProgress(shownProgress);
    } else if (shownProgress < 0 && !toldSilent && fileClock.elapsed() >= kSilentMs) {
        // Silent, or talking without telling its progress.
        toldSilent = true;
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
    // A kill sent by Skip is no failure; an error exit or any other signal is.
    const bool killedByUs = ended->killSent && termSignal == SIGKILL;
    if (exitStatus == 0 && termSignal == 0) {
        ++encodedCount;
        ended->output->ReadAll();
        EncodeNote note{ended->path, {}, ended->keepsSource};
        for (const std::string& warning : ended->output->Warnings())
            note.warnings.push_back(OwnWords(warning, gogoRef, ended->path));
        if (note.sourceKept || !note.warnings.empty())
            runNotes.push_back({ended->order, std::move(note)});
    }
    if ((exitStatus != 0 || termSignal != 0) && !killedByUs) {
        ended->output->ReadAll();
        failures.push_back({ended->order,
                            {ended->path, ended->command, exitStatus, termSignal,
                             OwnWords(ended->output->Reason(), gogoRef, ended->path)}});
    }
    const FileEnd how = exitStatus == 0 && termSignal == 0 ? FileEnd::Encoded
                        : killedByUs                       ? FileEnd::Skipped
                                                           : FileEnd::Failed;
    const std::string path = ended->path;
    if (ended->more) {
        // Nothing holds it now: what the encoder drew died with it.
        ended->more->TakeBack();
        spareCores.push_back(std::move(ended->more));
    }
    running.erase(ended);
    emit FileEnded(path, how);
    if (!encoding)
        return;
    if (!running.empty())
        ShowFirst();
    EncodeNext();
}

void EncodeQueue::Skip()
{
    if (!encoding || running.empty())
        return;
    running.front().killSent = true;
    platform.Kill(running.front().pid);
}

void EncodeQueue::Stop()
{
    if (!encoding)
        return;
    for (const Running& encoder : running)
        platform.Kill(encoder.pid);
    const std::vector<Running> stopped = std::move(running);
    running.clear();
    for (const Running& encoder : stopped)
        emit FileEnded(encoder.path, FileEnd::Stopped);
    EndRun();
}

void EncodeQueue::Abandon()
{
    if (!encoding)
        return;
    encoding = false;
    nextIndex = 0;
    failures.clear();
    listener->stop();
    running.clear();
    spareCores.clear();
    coresDir.reset();
}

void EncodeQueue::Hold(bool hold)
{
    held = hold;
    if (!held)
        EncodeNext();
}

void EncodeQueue::EndRun()
{
    encoding = false;
    nextIndex = 0;
    listener->stop();
    running.clear();
    spareCores.clear();
    coresDir.reset();
    const auto inOrder = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(failures.begin(), failures.end(), inOrder);
    std::stable_sort(runNotes.begin(), runNotes.end(), inOrder);
    notes.clear();
    for (auto& [order, note] : runNotes)
        notes.push_back(std::move(note));
    runNotes.clear();
    std::vector<EncodeFailure> ended;
    for (auto& [order, failure] : failures)
        ended.push_back(std::move(failure));
    failures.clear();
    emit RunEnded(ended);
}
