/*
 * Turns a run's record and the current list into counts, lays those counts out as text, and clears
 * away what killed encoders left on disk. SummariseRun does all the counting and RunSummaryText
 * only formats its result, so the two cannot disagree. The removals work on the file system alone:
 * they delete a file only once its checks have passed, and a failing call counts as nothing
 * removed.
 */
#include "core/RunSummary.h"

#include "core/OutputNames.h"
#include "core/Paths.h"
#include "core/ShownText.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// A heading and the first twenty paths under it, then how many more.
QString Part(const QString& heading, const std::vector<std::string>& paths)
{
    constexpr size_t kMaxLines = 20;
    QStringList lines{heading};
    for (size_t i = 0; i < paths.size() && i < kMaxLines; ++i)
        lines << ShownPath(paths[i]);
    // With 23 paths, 20 are listed and the last line says 3 more; with exactly 20 there is no such
    // line.
    if (paths.size() > kMaxLines)
        lines << QCoreApplication::translate("RunSummary", "... and %1 more.").arg(paths.size() - kMaxLines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RunSummary SummariseRun(const RunRecord& record, const std::vector<std::string>& entries)
{
    RunSummary summary;
    summary.deletesSources = record.deletesSources;
    summary.deletedSources = record.deletedSources;
    summary.sourcesDeleted = int(record.deletedSources.size());
    // How often each path is accounted for, so that the entries left over were never started.
    // Keyed by the record's own paths, which outlive it: a run of a million files copies none of them.
    std::unordered_map<std::string_view, int> accounted;
    accounted.reserve(record.ended.size() + record.failures.size());
    for (const auto& [path, how] : record.ended) {
        // A count rather than a flag, since the list may hold a path twice. If such a path ended
        // once, the first entry below uses up the count and the second is not started.
        ++accounted[path];
        switch (how) {
        case FileEnd::Encoded:
            ++summary.encoded;
            // Only the first encoded file gets here with the folder still empty; later ones leave
            // it alone.
            if (summary.mp3Folder.empty())
                summary.mp3Folder = record.layout->ShownFolder(path);
            break;
        case FileEnd::Failed:
            break; // counted from the failures, which also hold those never started
        case FileEnd::Skipped:
            summary.skippedByUser.push_back(path);
            break;
        case FileEnd::Stopped:
            summary.stopped.push_back(path);
            break;
        }
    }
    if (summary.deletesSources)
        summary.sourcesKept = summary.encoded - summary.sourcesDeleted;
    for (const EncodeFailure& failure : record.failures) {
        if (failure.keptExisting)
            ++summary.keptExisting;
        else
            ++summary.failed;
        // A failed encoder is among the ended already; one never started is not.
        if (failure.keptExisting || failure.wouldReplace)
            ++accounted[failure.path];
    }
    for (const std::string& entry : entries) {
        auto found = accounted.find(entry);
        if (found != accounted.end() && found->second > 0)
            --found->second;
        else
            ++summary.notStarted;
    }
    // Files that would replace an MP3 of the run are in failed, not here. 2 skipped, 1 stopped, 3
    // kept and 4 not started give 10.
    summary.skipped = int(summary.skippedByUser.size() + summary.stopped.size()) + summary.keptExisting +
                      summary.notStarted;
    return summary;
}

QString RunSummaryText(const RunSummary& summary, const QString& report)
{
    QStringList parts;
    QString counts = QCoreApplication::translate("RunSummary", "Files encoded: %1, failed: %2, skipped: %3.")
                         .arg(summary.encoded)
                         .arg(summary.failed)
                         .arg(summary.skipped);
    if (summary.deletesSources)
        counts += QLatin1Char('\n') +
                  QCoreApplication::translate("RunSummary", "Sources deleted after encoding: %1, kept: %2.")
                      .arg(summary.sourcesDeleted)
                      .arg(summary.sourcesKept);
    parts << counts;
    if (!summary.skippedByUser.empty())
        parts << Part(QCoreApplication::translate("RunSummary", "Skipped with \"Skip file\":"),
                      summary.skippedByUser);
    if (!summary.stopped.empty())
        parts << Part(QCoreApplication::translate(
                          "RunSummary", "Stopped with \"Stop encoding\" (nothing half-written was kept):"),
                      summary.stopped);
    // A number only, as no paths are collected for these.
    if (summary.notStarted > 0)
        parts << QCoreApplication::translate("RunSummary",
                                             "Not started, since the run ended before them: %1.")
                     .arg(summary.notStarted);
    if (!report.isEmpty())
        parts << report;
    if (!summary.deletedSources.empty())
        parts << Part(
            QCoreApplication::translate(
                "RunSummary", "These files are gone since they were encoded, but are still in the list:"),
            summary.deletedSources);
    return parts.join(QStringLiteral("\n\n"));
}

bool SourceGone(const std::string& path)
{
    std::error_code error;
    // The link itself is examined, so a dangling one is still there. A path that cannot be
    // examined, say for lack of permission, does not have the type not_found and so is not
    // reported gone.
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

bool Mp3WrittenSince(const std::string& source, const OutputLayout& layout,
                     std::filesystem::file_time_type since)
{
    const std::string mp3 = layout.Mp3For(source);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(mp3, error)) || error)
        return false;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(mp3, error);
    // Equal times count as written by the run, since file times can be coarse.
    return !error && written >= since;
}

bool RemoveHalfWritten(const std::string& source, const OutputLayout& layout,
                       std::filesystem::file_time_type since)
{
    if (SourceGone(source) || !Mp3WrittenSince(source, layout, since))
        return false;
    std::error_code error;
    return std::filesystem::remove(layout.Mp3For(source), error) && !error;
}

namespace {

// What the bundled encoder writes at the start of a named temporary until the MP3 is complete, and
// how it names one: "." NAME ".gogo-" and six letters or digits, NAME cut short where too long.
constexpr std::string_view kUnfinishedMark = "gogo unfinished\n";
constexpr std::string_view kTemporaryMark = ".gogo-";
constexpr size_t kRandomLength = 6;

bool IsTemporaryOf(std::string_view entry, std::string_view mp3Name)
{
    const size_t tail = kTemporaryMark.size() + kRandomLength;
    // At least 14 characters: the dot, one of the name, and the tail of 12.
    if (entry.size() <= tail + 1 || entry.front() != '.')
        return false;
    // From ".song.mp3.gogo-a1B2c3", 21 characters long, this takes the 8 after the dot:
    // "song.mp3".
    const std::string_view name = entry.substr(1, entry.size() - 1 - tail);
    const std::string_view random = entry.substr(entry.size() - kRandomLength);
    return entry.substr(entry.size() - tail, kTemporaryMark.size()) == kTemporaryMark &&
           mp3Name.substr(0, name.size()) == name && std::all_of(random.begin(), random.end(), [](char c) {
               // Plain ranges do not depend on the locale, and take a negative char, which isalnum
               // must not be given.
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

bool RemoveIfLeftOver(int dirFd, const char* name)
{
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO from holding up the open. Write
    // access is asked for because an exclusive flock needs it on NFS.
    const int fd = openat(dirFd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // `held` is the file that was opened, `named` whatever bears the name once the lock is taken.
    // Between the two the encoder may have renamed its file or another may have taken the name, so
    // device and inode must match before the unlink. The checks stop at the first that fails, with
    // the unlink last.
    struct stat held {};
    struct stat named {};
    // A file shorter than the mark gives a short read and is left alone.
    char start[kUnfinishedMark.size()];
    // A running encoder holds a lock on its temporary: one that can be locked belongs to nobody.
    const bool leftOver =
        fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && pread(fd, start, sizeof start, 0) == ssize_t(sizeof start) &&
        std::string_view(start, sizeof start) == kUnfinishedMark &&
        fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino && unlinkat(dirFd, name, 0) == 0;
    // Closing also drops the lock, so it comes after the unlink.
    close(fd);
    return leftOver;
}

} // namespace

int RemoveKilledTemporary(const std::string& mp3)
{
    const std::filesystem::path path(mp3);
    DIR* stream = opendir(path.parent_path().c_str());
    if (!stream)
        return 0;
    const std::string mp3Name = path.filename().string();
    int removed = 0;
    while (const dirent* entry = readdir(stream)) {
        // The name is tested first, so that unrelated files in the folder are never opened.
        // Working through the stream's own descriptor keeps the removal in the folder being read,
        // even if that is renamed meanwhile.
        if (IsTemporaryOf(entry->d_name, mp3Name))
            removed += RemoveIfLeftOver(dirfd(stream), entry->d_name);
    }
    closedir(stream);
    return removed;
}
