// A run over the list, read afresh at every step. Edits to the list during the run move no entry in
// or out of it by accident: the next entry is the first one in the list that the run has not taken
// yet, so each entry left in the list is encoded once however entries are removed, moved or added
// around the ones being encoded. With an encoder of the user's choosing the run is one encoder at a
// time; with the bundled one it shares the cores: several encoders at once, each told how many
// threads it may use, files started in list order, and once every file has started the cores that
// free up go to the encoders that would end last. What a window shows is the first file of the
// run that is not finished. The queue owns the run's state, follows its processes through the
// platform's process events, and announces what a window shows; it knows no widget.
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

class EncoderCores;
class OutputLayout;
class EncoderOutput;
class ListEntries;
class Platform;
class PrivateRuntimeDir;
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

// How a file the run started came to its end.
enum class FileEnd { Encoded, Failed, Skipped, Stopped };

class EncodeQueue : public QObject {
    Q_OBJECT
public:
    // `entries` is the list the run walks; it must outlive the queue.
    EncodeQueue(Platform& platform, const ListEntries& entries, QObject* parent = nullptr);
    ~EncodeQueue() override;

    // Starts a run from the first entry with `encoder` (links already resolved). Entries whose path
    // is in `keep` are not encoded: the user chose to keep the MP3 they would replace. With `cores` 0
    // the encoder runs one file at a time with exactly the options given; otherwise it is the
    // bundled encoder, and the run shares that many cores among its encoders: each starts on one
    // thread and draws the further cores it is given from a FIFO of its own ("--threads 1
    // --core-pool FIFO" before the options; "--threads N" where no FIFO can be made). Ignored while a run
    // goes on: a second "Encode!" must not start the list again beside the running encoders.
    // Each file's MP3 goes where `layout` puts it (by default, in the options' output folder), its
    // folder made as the file starts.
    void Start(const std::string& encoder, const EncoderOptions& options,
               const std::unordered_set<std::string>& keep = {}, int cores = 0,
               std::shared_ptr<const OutputLayout> layout = nullptr);
    // Kills the encoder of the file shown; its end moves the run on. Only during a run.
    void Skip();
    // Kills every encoder of the run and ends it. Only during a run.
    void Stop();
    // The program is going away: the run is dropped without a word and its encoders are left to
    // finish their files; nothing further starts.
    void Abandon();
    // While held (the about box is open), encoders that end are taken in but no file starts and the
    // run does not end; letting go moves it on.
    void Hold(bool held);

    bool IsEncoding() const { return encoding; }
    static constexpr int kSilentMs = 1500;

    // The part of the run done, 0 to 1, each entry weighed by its length.
    double RunFraction();
    // Seconds since the run started.
    double ElapsedSeconds() const;
    // How many files the run (or the last run) encoded.
    int EncodedCount() const { return encodedCount; }
    // The notes of the files the run (or the last run) encoded, in list order.
    const std::vector<EncodeNote>& Notes() const { return notes; }

signals:
    void RunStarted();
    // The file shown is now the entry at `index` of `count`: it was started, or the files shown
    // before it have ended.
    void FileStarted(int index, int count, const std::string& path);
    // The shown file's progress, 0 to 100; -1 once its encoder has stayed silent for kSilentMs (a
    // busy bar, then).
    void FileProgress(int percent);
    // A file the run started has ended: encoded, failed, skipped with Skip, or stopped with Stop.
    void FileEnded(const std::string& path, FileEnd how);
    // An encoder could not be started; the run ends right after.
    void LaunchFailed();
    // The run is over: `failures` are the files whose encoder failed, in list order.
    void RunEnded(const std::vector<EncodeFailure>& failures);

private:
    // Tests read the run's inner state through it: the first entry the run has not taken (one past
    // the entry being encoded while the list stays as it is, 0 outside a run), the process started
    // last, the encoder and its options, and the shown file's progress (-1 while none was told).
    friend struct QueueProbe;

    // An encoder of the run that has not ended.
    struct Running {
        pid_t pid = 0;
        std::string path;
        int index = 0; // where its entry was last seen in the list
        int threads = 0;
        long order = 0;           // started as the run's order-th file
        std::string command;      // its readable form
        bool keepsSource = false; // "delete" was on, but its source is not an uncompressed one
        std::unique_ptr<EncoderOutput> output;
        bool killSent = false;
        // Cores it may add while it runs, and how many of them it was given and not given back;
        // full: it left given cores undrawn, having no segment for them.
        std::unique_ptr<EncoderCores> more;
        int given = 0;
        bool full = false;
        int wanted = 0; // the cores it should have to end with the run; it started on fewer if short
    };

    // Starts what may start now, or ends the run when nothing is left and nothing runs.
    void EncodeNext();
    void EncoderEnded(pid_t pid, const std::string& executable, int exitStatus, int termSignal);
    bool StartEntry(int index, int threads, int wanted);
    // Threads for the entry at `index` in a run that shares the cores, and how many it should have;
    // 0 to wait.
    int ThreadsFor(int index, int& wanted);
    void ShowFirst();
    void Listen();
    void EndRun();
    // Makes the folder the entry's MP3 goes in, if the run makes folders; answers whether it is
    // there, and if not says why.
    bool MakeFolderFor(const std::string& entry, std::string* why);
    // The OutputIdentity of the MP3 an entry makes.
    const std::string& OutputOf(const std::string& entry);
    // The first entry of the list, as it is now, that the run has not taken; Count() when none.
    int FirstUntaken();
    void Take(int index);
    // How many entries of the list, as it is now, the run has not taken.
    int UntakenCount();
    // The share of the list the run has taken.
    double TakenShare();
    // Where an encoder's entry is in the list now; -1 when it was removed.
    int IndexOf(Running& encoder);
    double LeftShare(Running& encoder);
    // Takes back the cores an encoder left undrawn for a while: it has no use for more.
    void TakeBack(Running& encoder);
    // Gives the cores no encoder holds to those that started on fewer than they should have, and,
    // once every file has started, to the ones that would end last.
    void ShareSpareCores();

    Platform& platform;
    const ListEntries& entries;

    bool encoding = false;
    bool held = false;
    int cores = 0;
    int nextIndex = 0;
    pid_t encoderTeam = 0;
    std::string gogoRef;
    std::string optionString;                 // the run's options, readable form
    std::vector<std::string> optionArguments; // the same, as the encoder receives them
    EncoderOptions options;
    // With the order each file was started in, which is list order.
    std::vector<std::pair<long, EncodeFailure>> failures;
    std::vector<std::pair<long, EncodeNote>> runNotes;
    std::vector<EncodeNote> notes; // the last run's, once it ended
    long started = 0;
    std::unordered_set<std::string> keptExisting; // entries not encoded, by path
    // Where the run's MP3s go, the folders it made for them, and the MP3s it has started (by
    // OutputIdentity).
    std::shared_ptr<const OutputLayout> layout;
    std::unordered_set<std::string> madeFolders;
    std::unordered_set<std::string> writtenOutputs;
    std::unordered_map<std::string, std::string> identities; // each entry's MP3, by entry
    // The entries the run has taken (started, or passed over as replacing an MP3 of the run), by path
    // and how often; `taken` marks them in the list as it was at `takenGeneration`, the first
    // occurrences of a path counting as the taken ones.
    std::unordered_map<std::string, int> takenPaths;
    std::vector<char> taken;
    unsigned long takenGeneration = 0;

    // In the order they started: the first is the file shown.
    std::vector<Running> running;
    std::shared_ptr<PrivateRuntimeDir> coresDir; // where the encoders' core FIFOs are
    // FIFOs of encoders that have ended, emptied, for the next ones: a run of many short files
    // makes as many FIFOs as encoders run at once.
    std::vector<std::unique_ptr<EncoderCores>> spareCores;
    QTimer* listener = nullptr;
    pid_t shownPid = 0;
    int encodedCount = 0;
    int shownProgress = -1;
    bool toldSilent = false;
    QElapsedTimer fileClock;
    RunProgress runProgress;
    QElapsedTimer runClock;
};
