// A run over the list: one encoder at a time, each entry in turn, read afresh at every step. Edits
// to the list during the run move no entry in or out of it by accident: the next entry is the first
// one in the list that the run has not taken yet, so each entry left in the list is encoded once
// however entries are removed, moved or added around the one being encoded. The queue owns the
// run's state, follows the process it started last through the platform's quit
// notices, and announces what a window shows; it knows no widget.
#pragma once

#include "core/EncoderCommand.h"
#include "core/RunProgress.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EncoderOutput;
class ListEntries;
class Platform;
class QTimer;

// An encoder of the run that did not finish its file, as the report names it.
struct EncodeFailure {
    std::string path;
    std::string commandLine; // the readable form
    int exitStatus = 0;
    int termSignal = 0;
    std::string reason;        // why, in the encoder's own words; empty when it said nothing
    bool wouldReplace = false; // not started: its MP3 would replace one this run wrote
    bool keptExisting = false; // not started: the user chose to keep the MP3 already there
};

// What the user is told of a file that was encoded: the encoder's warnings, and whether its source
// was kept although "delete" was on (only uncompressed sources are deleted).
struct EncodeNote {
    std::string path;
    std::vector<std::string> warnings; // in the encoder's own words
    bool sourceKept = false;
};

class EncodeQueue : public QObject {
    Q_OBJECT
public:
    // `entries` is the list the run walks; it must outlive the queue.
    EncodeQueue(Platform& platform, const ListEntries& entries, QObject* parent = nullptr);
    ~EncodeQueue() override;

    // Starts a run from the first entry with `encoder` (links already resolved). Ignored while a
    // run goes on: a second "Encode!" must not start the list again beside the running encoder.
    // Entries whose path is in `keep` are not encoded: the user chose to keep the MP3 they would
    // replace.
    void Start(const std::string& encoder, const EncoderOptions& options,
               const std::unordered_set<std::string>& keep = {});
    // Starts the entry at NextIndex, or ends the run when there is none.
    void EncodeNext();
    // Kills the running encoder; its end moves the run on. Only during a run.
    void Skip();
    // Kills the running encoder and ends the run. Only during a run.
    void Stop();
    // The program is going away: the run is dropped without a word and its encoder is left to
    // finish its file; nothing further starts.
    void Abandon();

    bool IsEncoding() const { return encoding; }
    // The first entry the run has not taken (one past the entry being encoded while the list stays
    // as it is); 0 outside a run.
    int NextIndex() const { return nextIndex; }
    pid_t EncoderTeam() const { return encoderTeam; }
    const std::string& GogoRef() const { return gogoRef; }
    const std::string& OptionString() const { return optionString; }
    static constexpr int kSilentMs = 1500;

    // The running encoder's progress, -1 while it has told none.
    int FileProgressPercent() const { return shownProgress; }
    // The part of the run done, 0 to 1, each entry weighed by its length.
    double RunFraction();
    // Seconds since the run started.
    double ElapsedSeconds() const;
    // How many files the run (or the last run) encoded.
    int EncodedCount() const { return encodedCount; }
    // The notes of the files the run (or the last run) encoded, in order.
    const std::vector<EncodeNote>& Notes() const { return notes; }

signals:
    void RunStarted();
    // The entry at `index` of `count` was started.
    void FileStarted(int index, int count, const std::string& path);
    // The running encoder's progress through its file, 0 to 100; -1 once it has stayed silent for
    // kSilentMs (a busy bar, then).
    void FileProgress(int percent);
    // The encoder could not be started; the run ends right after.
    void LaunchFailed();
    // The run is over: `failures` are the files whose encoder failed, in order.
    void RunEnded(const std::vector<EncodeFailure>& failures);

protected:
    bool event(QEvent* event) override;

private:
    void EncoderEnded(pid_t pid, const std::string& executable, int exitStatus, int termSignal);
    void Listen();
    void EndEncoding();
    // The first entry of the list, as it is now, that the run has not taken; Count() when none.
    int FirstUntaken();
    void Take(int index);
    // Where the entry being encoded is in the list now; -1 when it was removed.
    int CurrentIndex();

    Platform& platform;
    const ListEntries& entries;

    bool encoding = false;
    int nextIndex = 0;
    pid_t encoderTeam = 0;
    std::string gogoRef;
    std::string optionString;                 // the run's options, readable form
    std::vector<std::string> optionArguments; // the same, as the encoder receives them
    EncoderOptions options;
    std::vector<EncodeFailure> failures;
    std::vector<EncodeNote> notes;
    std::unordered_set<std::string> keptExisting; // entries not encoded, by path
    // The run's output directory, and the MP3s it has started (by OutputIdentity).
    std::string outputDir;
    std::unordered_set<std::string> writtenOutputs;
    // The entries the run has taken (started, or passed over as replacing an MP3 of the run), by path
    // and how often; `taken` marks them in the list as it was at `takenGeneration`, the first
    // occurrences of a path counting as the taken ones.
    std::unordered_map<std::string, int> takenPaths;
    std::vector<char> taken;
    unsigned long takenGeneration = 0;

    // What the process started last is working on, what it says, and whether Skip has killed it.
    std::string currentPath;
    std::string currentCommand;      // its readable form
    bool currentKeepsSource = false; // "delete" was on, but its source is not an uncompressed one
    std::unique_ptr<EncoderOutput> output;
    QTimer* listener = nullptr;
    int currentIndex = 0;
    int encodedCount = 0;
    int shownProgress = -1;
    bool toldSilent = false;
    QElapsedTimer fileClock;
    RunProgress runProgress;
    QElapsedTimer runClock;
    bool killSent = false;
};
