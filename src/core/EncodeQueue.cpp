#include "core/EncodeQueue.h"

#include "Message.h"
#include "Tarnwick.h"
#include "core/ListEntries.h"
#include "core/OutputNames.h"
#include "core/TarnwickLaunch.h"
#include "platform/Platform.h"

#include <csignal>

EncodeQueue::EncodeQueue(Platform& platformService, const ListEntries& listEntries, QObject* parent)
    : QObject(parent), platform(platformService), entries(listEntries)
{
}

EncodeQueue::~EncodeQueue()
{
    Abandon();
}

void EncodeQueue::Start(const std::string& encoder, const EncoderOptions& options)
{
    if (encoding)
        return;
    gogoRef = encoder;
    nextIndex = 0;
    optionString = ::OptionString(options);
    optionArguments = OptionArguments(options);
    outputDir = options.outputDir;
    writtenOutputs.clear();
    failures.clear();
    encoding = true;
    emit RunStarted();
    platform.StartWatching(this);
    EncodeNext();
}

void EncodeQueue::EncodeNext()
{
    const int count = entries.Count();
    // An entry added during the run whose MP3 the run wrote already would replace it: not encoded.
    while (nextIndex < count &&
           !writtenOutputs.insert(OutputIdentity(OutputPath(entries.At(nextIndex), outputDir))).second)
        failures.push_back({entries.At(nextIndex++), {}, 0, 0, true});
    if (nextIndex >= count) {
        platform.StopWatching();
        EndEncoding();
        return;
    }
    const std::string path = entries.At(nextIndex);
    emit FileStarted(nextIndex, count, path);

    const int status =
        TarnwickLaunch(platform, gogoRef, CommandArguments(optionArguments, path), &encoderTeam);
    if (status != 0) {
        emit LaunchFailed();
        platform.StopWatching();
        EndEncoding();
        return;
    }
    currentPath = path;
    killSent = false;
    ++nextIndex;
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
    if ((exitStatus != 0 || termSignal != 0) && !killedByUs)
        failures.push_back({currentPath, CommandLine(optionString, currentPath), exitStatus, termSignal});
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
}

void EncodeQueue::EndEncoding()
{
    encoding = false;
    nextIndex = 0;
    std::vector<EncodeFailure> ended;
    ended.swap(failures);
    emit RunEnded(ended);
}
