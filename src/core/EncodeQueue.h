// A run over the list, read afresh at every step. Edits to the list during the run move no entry in
// or out of it by accident: the next entry is the first one in the list that the run has not taken
// yet, so each entry left in the list is encoded once however entries are removed, moved or added
// around the ones being encoded. With an encoder of the user's choosing the run is one encoder at a
// time; with the bundled one it shares the cores: the first unfinished file in list order gets as many as
// it can use (a long one all of them), a later file starts only on the cores the earlier ones cannot
// use, and cores that free up go to the earliest running file that can take them. So files end
// about in list order, as one at a time would, while short files still encode side by side. What a window
// shows is the first file of the run that is not finished. The queue owns the run's state, follows its
// processes through the platform's process events, and announces what a window shows; it knows no widget.
#pragma once

#include "core/CoreLedger.h"
#include "core/EncoderCommand.h"
#include "core/RunCursor.h"
#include "core/RunProgress.h"
#include "core/RunRecord.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EncoderCores;
class EncoderOutput;
class ListEntries;
class Platform;
class PrivateRuntimeDir;
class QTimer;

// What a window shows of a run, kept by the queue alone and only read by whoever shows it: the first
// unfinished file ("File N of M"), how many encode at once, its bar, the run bar and the run's clock.
struct ShownRun {
    int index = 0; // the file shown, where it is in the list
    int count = 0; // entries in the list
    std::string path;
    int atOnce = 0;      // files encoded at once
    int filePercent = 0; // the file bar, 0 to 100; -1 for a busy bar
    double fraction = 0; // the run bar, 0 to 1, each entry weighed by its length
    QElapsedTimer clock; // since the run started

    double ElapsedSeconds() const { return clock.isValid() ? double(clock.elapsed()) / 1000 : 0; }
};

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
    // `weights`, each entry's length measured beforehand (RunProgress::Weighed), spare the window
    // a look at every file.
    void Start(const std::string& encoder, const EncoderOptions& options,
               const std::unordered_set<std::string>& keep = {}, int cores = 0,
               std::shared_ptr<const OutputLayout> layout = nullptr, const std::vector<double>& weights = {});
    // Ends the encoder of the file shown (its process group); its end moves the run on. Only during
    // a run.
    void Skip();
    // Ends every encoder of the run and starts nothing more; the run ends once they all have ended,
    // each file judged by what its encoder left. Only during a run.
    void Stop();
    // The program is going away: the run is dropped without a word and its encoders are left to
    // finish their files; nothing further starts.
    void Abandon();
    // While held (the about box is open), encoders that end are taken in but no file starts and the
    // run does not end; letting go moves it on.
    void Hold(bool held);

    // From Start until the run has ended, its encoders included.
    bool IsEncoding() const { return encoding; }
    // Stop was pressed and the encoders are ending.
    bool IsStopping() const { return stopping; }
    static constexpr int kSilentMs = 1500;

    // What the run shows now; each signal below tells a change of it.
    const ShownRun& Shown() const { return shown; }
    // What the last run came to, once it ended.
    const RunRecord& Record() const { return record; }
    int EncodedCount() const { return record.Encoded(); }
    const std::vector<EncodeNote>& Notes() const { return record.notes; }

signals:
    void RunStarted();
    // The file shown is now the entry at `index` of `count`: it was started, or the files shown
    // before it have ended.
    void FileStarted(int index, int count, const std::string& path);
    // How many files are being encoded at once, when that changed.
    void FilesAtOnce(int count);
    // The shown file's progress, 0 to 100; -1 once its encoder has stayed silent for kSilentMs (a
    // busy bar, then).
    void FileProgress(int percent);
    // A file the run started has ended: encoded, failed, skipped with Skip, or stopped with Stop.
    void FileEnded(const std::string& path, FileEnd how);
    // An encoder could not be started; the run ends right after.
    void LaunchFailed();
    // The run is over, and every encoder of it has ended.
    void RunEnded(const RunRecord& record);

private:
    // Tests read the run's inner state through it: the first entry the run has not taken (one past
    // the entry being encoded while the list stays as it is, 0 outside a run), the process started
    // last, the encoder and its options, and the shown file's progress (-1 while none was told).
    friend struct QueueProbe;

    // An encoder of the run that has not ended.
    struct Running {
        pid_t pid = 0;
        std::string path;
        int index = 0;            // where its entry was last seen in the list
        long order = 0;           // started as the run's order-th file: its place in list order
        std::string command;      // its readable form
        bool keepsSource = false; // "delete" was on, but its source is not an uncompressed one
        std::unique_ptr<EncoderOutput> output;
        std::unique_ptr<EncoderCores> more; // cores it may add while it runs
        double seconds = 0;                 // its length, as the run weighs it
        int startedOn = 0;                  // the threads it started with, its own and those given to draw
        bool killSent = false;
        bool stopped = false; // by Stop, not Skip
    };

    // The next entry's encoder made ready at the platform, to start the moment one of the run's
    // encoders ends (before the run hears of that end): the entry a freed core would go to.
    struct Ready {
        Running encoder;
        int threads = 0;
        unsigned long generation = 0; // the list's, when it was made: an edit withdraws it
    };

    // Starts what may start now, or ends the run when nothing is left and nothing runs.
    void EncodeNext();
    // An encoder for the entry at `index` on `threads`, and the arguments that start it; not started.
    Running Prepare(int index, int threads, std::vector<std::string>* arguments);
    // Whether the core the next end frees goes to the entry at `index`: a run one file at a time,
    // or a file that takes one core where no running one takes more.
    bool ReadyOnAnEnd(int index);
    // Makes the entry at `index` ready, unless it is already.
    void MakeReady(int index);
    // Takes the ready launch back; answers whether it had started, and is then among the running.
    bool WithdrawReady();
    // Whether an encoder starts in a session of its own: any but the bundled one, which never
    // touches a terminal and so leads a process group of its own, a start sooner.
    bool OwnSession() const { return cores == 0; }
    // Enters an encoder that has started in the run's accounts.
    void Enter(Running& encoder, int threads);
    void EncoderEnded(pid_t pid, const std::string& executable, int exitStatus, int termSignal);
    // How a file whose encoder was ended by us came out, from what is on disk: a complete MP3 counts
    // as encoded; what may be half-written is removed.
    FileEnd JudgeEnded(const Running& encoder);
    bool StartEntry(int index, int threads);
    // Threads for the entry at `index` in a run that shares the cores, once the files before it have
    // what they can use; 0 to wait.
    int ThreadsFor(int index);
    void ShowFirst();
    // The run bar, worked out afresh.
    void Measure();
    double RunFraction();
    void TellAtOnce();
    void Listen();
    void EndRun();
    // Makes the folder the entry's MP3 goes in, if the run makes folders; answers whether it is
    // there, and if not says why.
    bool MakeFolderFor(const std::string& entry, std::string* why);
    // The OutputIdentity of the MP3 an entry makes.
    const std::string& OutputOf(const std::string& entry);
    // The entry's MP3 is among those the run writes.
    void Written(const std::string& entry);
    // Where an encoder's entry is in the list now; -1 when it was removed.
    int IndexOf(Running& encoder);
    double LeftShare(Running& encoder);
    // Takes back the cores an encoder left undrawn for a while: it has no use for more.
    void TakeBack(Running& encoder);
    // Gives the cores no encoder holds to the running files, earliest first, as many as each can use.
    void ShareSpareCores();
    // Encoder `order` put cores back, or left undrawn those given: they go on at once.
    void CoresReturned(long order);

    Platform& platform;
    const ListEntries& entries;

    bool encoding = false;
    bool stopping = false;
    bool held = false;
    int cores = 0;
    int nextIndex = 0;
    pid_t encoderTeam = 0;
    std::string gogoRef;
    std::string optionString; // the run's options, readable form
    EncoderOptions options;
    long started = 0;
    std::unordered_set<std::string> keptExisting; // entries not encoded, by path
    // The folders the run made for its MP3s (record.layout says where they go), the MP3s it has
    // started (by OutputIdentity), and each entry's MP3.
    std::unordered_set<std::string> madeFolders;
    std::unordered_set<std::string> writtenOutputs;
    std::unordered_map<std::string, std::string> identities;
    RunCursor cursor;
    CoreLedger ledger;
    // What the run came to so far, each with the order its file was started in, which is list order;
    // sorted into `record` at the end.
    std::vector<std::pair<long, std::pair<std::string, FileEnd>>> ends;
    std::vector<std::pair<long, EncodeFailure>> failures;
    std::vector<std::pair<long, EncodeNote>> notes;
    std::vector<std::pair<long, std::string>> deleted;
    RunRecord record;

    // In the order they started: the first is the file shown.
    std::vector<Running> running;
    std::shared_ptr<PrivateRuntimeDir> coresDir; // where the encoders' core FIFOs are
    // FIFOs of encoders that have ended, emptied, for the next ones: a run of many short files
    // makes as many FIFOs as encoders run at once.
    std::vector<std::unique_ptr<EncoderCores>> spareCores;
    long fifos = 0; // FIFOs made, for their names
    std::unique_ptr<Ready> ready;
    QTimer* listener = nullptr;
    pid_t shownPid = 0;
    int toldAtOnce = 0;
    int shownProgress = -1;
    bool toldSilent = false;
    QElapsedTimer fileClock;
    RunProgress runProgress;
    ShownRun shown;
};
