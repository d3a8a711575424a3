#include "core/EncodeQueue.h"

#include "core/EncoderOutput.h"

#include "Message.h"
#include "Tarnwick.h"
#include "core/ListEntries.h"
#include "core/OutputNames.h"
#include "core/SoundSource.h"
#include "core/TarnwickLaunch.h"
#include "platform/Platform.h"

#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

// How often a running encoder's output is read, and so how often its bar moves: four times a
// second still looks smooth, and each move costs a frame (at 200 ms, frames were half of what
// the program spent during a run).
constexpr int kListenMs = 250;

} // namespace

EncodeQueue::EncodeQueue(Platform& platformService, const ListEntries& listEntries, QObject* parent)
    : QObject(parent), platform(platformService), entries(listEntries), listener(new QTimer(this))
{
    listener->setInterval(kListenMs);
    connect(listener, &QTimer::timeout, this, &EncodeQueue::Listen);
}

EncodeQueue::~EncodeQueue()
{
    Abandon();
}

void EncodeQueue::Start(const std::string& encoder, const EncoderOptions& runOptions,
                        const std::unordered_set<std::string>& keep)
{
    if (encoding)
        return;
    gogoRef = encoder;
    nextIndex = 0;
    options = runOptions;
    optionString = ::OptionString(options);
    optionArguments = OptionArguments(options);
    outputDir = options.outputDir;
    keptExisting = keep;
    writtenOutputs.clear();
    takenPaths.clear();
    taken.clear();
    takenGeneration = entries.Generation();
    failures.clear();
    notes.clear();
    runProgress = RunProgress();
    encodedCount = 0;
    runClock.start();
    encoding = true;
    emit RunStarted();
    platform.StartWatching(this);
    EncodeNext();
}

void EncodeQueue::EncodeNext()
{
    const int count = entries.Count();
    nextIndex = FirstUntaken();
    // An entry added during the run whose MP3 the run wrote already would replace it: not encoded.
    // So is one whose MP3 the user chose to keep.
    while (nextIndex < count) {
        const std::string& entry = entries.At(nextIndex);
        if (keptExisting.count(entry))
            failures.push_back({entry, {}, 0, 0, {}, false, true});
        else if (!writtenOutputs.insert(OutputIdentity(OutputPath(entry, outputDir))).second)
            failures.push_back({entry, {}, 0, 0, {}, true});
        else
            break;
        Take(nextIndex);
        nextIndex = FirstUntaken();
    }
    if (nextIndex >= count) {
        platform.StopWatching();
        EndEncoding();
        return;
    }
    const std::string path = entries.At(nextIndex);
    currentIndex = nextIndex;
    currentPath = path;
    Take(nextIndex);
    shownProgress = -1;
    toldSilent = false;
    fileClock.start();
    emit FileStarted(currentIndex, count, path);

    // "Delete wave file" deletes what it says, never a compressed source: that may be the only copy
    // of a master the MP3 cannot give back.
    EncoderOptions own = options;
    currentKeepsSource = own.deleteWave && !MayDeleteSource(path);
    if (currentKeepsSource)
        own.deleteWave = false;
    currentCommand = CommandLine(::OptionString(own), path);

    output = std::make_unique<EncoderOutput>();
    const int status =
        TarnwickLaunch(platform, gogoRef,
                       CommandArguments(currentKeepsSource ? OptionArguments(own) : optionArguments, path),
                       &encoderTeam, output->Descriptor());
    if (status != 0) {
        output.reset();
        emit LaunchFailed();
        platform.StopWatching();
        EndEncoding();
        return;
    }
    killSent = false;
    nextIndex = FirstUntaken();
    if (!listener->isActive())
        listener->start();
}

double EncodeQueue::RunFraction()
{
    if (!encoding)
        return 0;
    const int index = CurrentIndex();
    // A removed entry leaves what was done before its place.
    if (index < 0)
        return runProgress.Fraction(entries, FirstUntaken(), 0);
    return runProgress.Fraction(entries, index, shownProgress < 0 ? 0 : shownProgress / 100.0);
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

void EncodeQueue::Take(int index)
{
    ++takenPaths[entries.At(index)];
    taken[size_t(index)] = 1;
}

int EncodeQueue::CurrentIndex()
{
    if (currentIndex < entries.Count() && entries.At(currentIndex) == currentPath)
        return currentIndex;
    const std::vector<std::string>& paths = entries.Paths();
    const auto found = std::find(paths.begin(), paths.end(), currentPath);
    return found == paths.end() ? -1 : (currentIndex = int(found - paths.begin()));
}

double EncodeQueue::ElapsedSeconds() const
{
    return runClock.isValid() ? runClock.elapsed() / 1000.0 : 0;
}

void EncodeQueue::Listen()
{
    if (!output)
        return;
    output->Read();
    if (output->Progress() != shownProgress) {
        shownProgress = output->Progress();
        emit FileProgress(shownProgress);
    } else if (shownProgress < 0 && !toldSilent && fileClock.elapsed() >= kSilentMs) {
        // Silent, or talking without telling its progress.
        toldSilent = true;
        emit FileProgress(-1);
    }
}

bool EncodeQueue::event(QEvent* event)
{
    if (event->type() != MessageEvent::EventType())
        return QObject::event(event);
    const Message& notice = static_cast<MessageEvent*>(event)->message;
    if (notice.what == B_SOME_APP_QUIT && notice.executable)
        EncoderEnded(notice.pid, *notice.executable, notice.exitStatus, notice.termSignal);
    return true;
}

void EncodeQueue::EncoderEnded(pid_t pid, const std::string& executable, int exitStatus, int termSignal)
{
    // Only the process the run started last moves the run on.
    if (!encoding || executable != gogoRef || pid != encoderTeam)
        return;
    // A kill sent by Skip is no failure; an error exit or any other signal is.
    const bool killedByUs = killSent && termSignal == SIGKILL;
    if (exitStatus == 0 && termSignal == 0) {
        ++encodedCount;
        output->ReadAll();
        EncodeNote note{currentPath, {}, currentKeepsSource};
        for (const std::string& warning : output->Warnings())
            note.warnings.push_back(OwnWords(warning, gogoRef, currentPath));
        if (note.sourceKept || !note.warnings.empty())
            notes.push_back(std::move(note));
    }
    if ((exitStatus != 0 || termSignal != 0) && !killedByUs) {
        output->ReadAll();
        failures.push_back({currentPath, currentCommand, exitStatus, termSignal,
                            OwnWords(output->Reason(), gogoRef, currentPath)});
    }
    output.reset();
    EncodeNext();
}

void EncodeQueue::Skip()
{
    if (!encoding)
        return;
    killSent = true;
    platform.Kill(encoderTeam);
}

void EncodeQueue::Stop()
{
    if (!encoding)
        return;
    platform.StopWatching();
    platform.Kill(encoderTeam);
    EndEncoding();
}

void EncodeQueue::Abandon()
{
    if (!encoding)
        return;
    platform.StopWatching();
    encoding = false;
    nextIndex = 0;
    failures.clear();
    listener->stop();
    output.reset();
}

void EncodeQueue::EndEncoding()
{
    encoding = false;
    nextIndex = 0;
    listener->stop();
    output.reset();
    std::vector<EncodeFailure> ended;
    ended.swap(failures);
    emit RunEnded(ended);
}
