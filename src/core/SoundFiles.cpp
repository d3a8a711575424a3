/*
 * Decides by extension what counts as a sound file and lists those under a folder. The name test
 * and the file panel's patterns draw on the same extension list, so the two agree. A listing sets
 * up one collator and hands it down a recursive walk, which appends to a single result vector.
 */
#include "core/SoundFiles.h"
#include "platform/PathEncoding.h"

#include "SoundFormats.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7F would be where char is signed.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

void Collect(const fs::path& folder, const QCollator& collator, std::vector<std::string>* found)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    struct Entry {
        fs::path path;
        QString name;
        bool isFolder;
    };
    // Files and subfolders are gathered and sorted together before any descent, so a subfolder's
    // files land at its name's place.
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        const bool isFolder = it->is_directory(error) && !it->is_symlink(error);
        // is_regular_file follows links, so a link to a file passes while a link to a folder fails
        // here, even one named "x.wav".
        if (!isFolder && !(IsSoundFileName(name) && it->is_regular_file(error)))
            continue;
        entries.push_back({it->path(), FromPath(name), isFolder});
    }
    std::sort(entries.begin(), entries.end(), [&collator](const Entry& a, const Entry& b) {
        const int order = collator.compare(a.name, b.name);
        // Names differing only in case compare equal, so the path decides and the order stays
        // definite.
        return order != 0 ? order < 0 : a.path < b.path;
    });
    for (const Entry& entry : entries) {
        if (entry.isFolder)
            Collect(entry.path, collator, found);
        else
            found->push_back(entry.path.string());
    }
}

} // namespace

std::vector<std::string> SoundFilePatterns()
{
    std::vector<std::string> patterns;
    for (const std::string& extension : soundformats::readableExtensions())
        patterns.push_back("*." + extension);
    return patterns;
}

bool IsSoundFileName(std::string_view name)
{
    // Only the last dot counts: "a.b.WAV" gives "wav", while ".wav" has no stem and is refused.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::vector<std::string>& known = soundformats::readableExtensions();
    // The binary search needs the extension list sorted, in lower case and without dots.
    return std::binary_search(known.begin(), known.end(), Lower(name.substr(dot + 1)));
}

bool IsMp3Name(std::string_view name)
{
    // A bare ".mp3" is four characters long and does not count.
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".mp3";
}

std::vector<std::string> SoundFilesIn(const std::string& folder)
{
    // The C locale compares bytes whatever the options; people read names as in English then.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::string> found;
    Collect(fs::path(folder), collator, &found);
    return found;
}
