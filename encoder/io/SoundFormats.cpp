#include "SoundFormats.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soundformats {

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

void addOnce(std::vector<std::string>& list, const std::string& item)
{
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

std::vector<SoundFormat> loadFormats()
{
    std::vector<SoundFormat> formats;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0)
            continue;
        // Header-less files can only be read when told their layout, which a file name does not tell.
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW)
            continue;
        SoundFormat format;
        format.type = info.format & SF_FORMAT_TYPEMASK;
        format.name = info.name ? info.name : "";
        if (info.extension)
            addOnce(format.extensions, lowerAscii(info.extension));
        formats.push_back(std::move(format));
    }
    // The simple formats give the extensions of a major format's codings: "ogg" and "opus" for Ogg,
    // "aifc" for AIFF.
    sf_command(nullptr, SFC_GET_SIMPLE_FORMAT_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_SIMPLE_FORMAT, &info, sizeof info) != 0 || !info.extension)
            continue;
        for (SoundFormat& format : formats) {
            if (format.type == (info.format & SF_FORMAT_TYPEMASK))
                addOnce(format.extensions, lowerAscii(info.extension));
        }
    }
    // The short spelling of AIFF's extension, which libsndfile does not give but Macs write.
    for (SoundFormat& format : formats) {
        if (format.type == SF_FORMAT_AIFF)
            addOnce(format.extensions, "aif");
    }
    return formats;
}

// The final extension of a file name, when something is left before its dot.
std::string_view extensionOf(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return fileName.substr(dot + 1);
}

bool isReadableExtension(const std::string& lowerExtension)
{
    const auto& all = readableExtensions();
    return std::binary_search(all.begin(), all.end(), lowerExtension);
}

} // namespace

const std::vector<SoundFormat>& readableFormats()
{
    static const std::vector<SoundFormat> formats = loadFormats();
    return formats;
}

const std::vector<std::string>& readableExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all;
        for (const SoundFormat& format : readableFormats())
            all.insert(all.end(), format.extensions.begin(), format.extensions.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return extensions;
}

const std::vector<std::string>& extensionsFor(int format)
{
    static const std::vector<std::string> none;
    const int type = format & SF_FORMAT_TYPEMASK;
    for (const SoundFormat& known : readableFormats()) {
        if (known.type == type)
            return known.extensions;
    }
    return none;
}

std::string mp3FileName(std::string_view fileName, int format)
{
    const std::string_view extension = extensionOf(fileName);
    if (!extension.empty()) {
        const std::string lower = lowerAscii(extension);
        const auto& own = extensionsFor(format);
        // ".wav" goes whatever the file holds, as it always has.
        if (lower == "wav" || std::find(own.begin(), own.end(), lower) != own.end())
            fileName.remove_suffix(extension.size() + 1);
    }
    return std::string(fileName) + ".mp3";
}

std::string mp3FileNameFor(const std::string& path)
{
    const std::string fileName = std::filesystem::path(path).filename().string();
    const std::string lower = lowerAscii(extensionOf(fileName));
    // Most names settle without opening the file: ".wav" always goes, an extension of no format stays.
    if (lower.empty() || lower == "wav" || !isReadableExtension(lower))
        return mp3FileName(fileName, 0);
    return mp3FileName(fileName, formatOf(path));
}

int formatOf(const std::string& path)
{
    // Not blocking on a FIFO or a device that happens to carry a sound file's name.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    // Opening an Ogg stream makes libsndfile read to its end for the length; the name needs only the
    // container, which its first page says.
    char magic[4] = {};
    if (pread(fd, magic, sizeof magic, 0) == ssize_t(sizeof magic) && std::memcmp(magic, "OggS", 4) == 0) {
        close(fd);
        return SF_FORMAT_OGG;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file)
        sf_close(file);
    close(fd);
    return file ? info.format : 0;
}

} // namespace soundformats
