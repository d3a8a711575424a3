// The checks before a run, off the window's thread: the window keeps answering however long the
// list, and checks that take longer than a second show how far they are, with a way to stop them.
// A short list is checked at once, as it always was. Each entry's length, which the run bar weighs
// it by, is measured there too: for a long list that is a look at every file.
#pragma once

#include "core/EncoderCommand.h"
#include "core/OutputLayout.h"
#include "core/RunChecks.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class ListEntries;
class QProgressDialog;
class QThread;
class QTimer;
class QWidget;

// What was checked, and what the checks found.
struct PreRunOutcome {
    std::vector<std::string> entries; // the list as it was at Encode!
    unsigned long generation = 0;     // and its generation then
    EncoderOptions options;
    std::shared_ptr<const OutputLayout> layout;
    RunCheckResult result;
    // Each entry's seconds of audio (RunProgress::Weight), in list order; empty when the checks
    // found that the run cannot start.
    std::vector<double> weights;
};

class PreRunCheck : public QObject {
    Q_OBJECT
public:
    // Lists up to this long are checked on the window's thread: a few milliseconds.
    static constexpr size_t kAtOnce = 20000;

    explicit PreRunCheck(QWidget* window);
    ~PreRunCheck() override;

    bool IsChecking() const { return copying || thread; }
    // The list is being copied for the checks, on the window's thread; once copied it is checked off it.
    bool IsCopying() const { return copying; }
    // Checks the list as it is now for a run with `options`; Checked follows, at once for a short
    // list.
    void Start(const ListEntries& list, const EncoderOptions& options, AddedFolders added);
    // Stops the checks; Checked follows with the result cancelled.
    void Cancel();
    // Tests, which have no FAT card at hand: output folders at or below `folder` count as on one.
    static void TakeAsFat(const std::string& folder) { takenAsFat = folder; }

signals:
    void Checked(const std::shared_ptr<const PreRunOutcome>& outcome);

private:
    // The list is copied for the thread a slice at a time between the window's events: a million
    // paths at once would hold it for tens of milliseconds.
    static constexpr size_t kSlice = 32768;
    void CopySlice();
    void ShowProgress();
    void Finish();

    static inline std::string takenAsFat;

    QWidget* window;
    std::shared_ptr<PreRunOutcome> job;
    std::shared_ptr<RunCheckProgress> progress;
    const ListEntries* copying = nullptr; // the list, while it is being copied
    AddedFolders folders;
    QTimer* copier = nullptr;
    QThread* thread = nullptr;
    QTimer* shower = nullptr;
    QProgressDialog* dialog = nullptr;
};
