#include "TagsOnDemand.h"

#include "Id3Tag.h"
#include "MetadataProbe.h"

#include <climits>
#include <dlfcn.h>
#include <filesystem>
#include <lame/lame.h>
#include <unistd.h>

namespace gogo {

namespace {

std::string moduleDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    return std::filesystem::path(std::string(path, size_t(n))).parent_path().string();
}

// What LAME writes as the encoder into a tag of its own.
std::string lameEncoderText()
{
    const std::string bitness = get_lame_os_bitness();
    return "LAME " + (bitness.empty() ? std::string() : bitness + " ") + "version " + get_lame_version() +
           " (" + get_lame_url() + ")";
}

} // namespace

CarriedTag carryTags(int fd, SNDFILE* sound, const SF_INFO& info)
{
    static const std::pair<int, const char*> sndfileFields[] = {
        {SF_STR_TITLE, "TITLE"},     {SF_STR_ARTIST, "ARTIST"},
        {SF_STR_ALBUM, "ALBUM"},     {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
        {SF_STR_DATE, "DATE"},       {SF_STR_GENRE, "GENRE"},
        {SF_STR_COMMENT, "COMMENT"},
    };
    TagRequest request;
    request.fd = fd;
    request.format = info.format;
    for (const auto& [type, name] : sndfileFields) {
        const char* text = sf_get_string(sound, type);
        if (text && *text)
            request.sndfileStrings.emplace_back(name, text);
    }
    if (request.sndfileStrings.empty() && !mayHoldTags(fd, info.format))
        return {};

    const std::string path = moduleDirectory() + "/" + tagModuleName;
    // Kept loaded: the encoder ends soon after, and TagLib's objects may outlive the call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        module ? reinterpret_cast<decltype(&gogo_make_id3v2_tag_v1)>(dlsym(module, "gogo_make_id3v2_tag_v1"))
               : nullptr;
    if (!entry) {
        const char* why = dlerror();
        return {{},
                {"its tags are left out: the tag reader cannot be loaded (" + std::string(why ? why : path) +
                 ")"}};
    }
    if (info.frames != SF_COUNT_MAX && info.samplerate > 0)
        request.lengthMs = int64_t(info.frames) * 1000 / info.samplerate;
    request.encoder = lameEncoderText();
    TagResult result;
    entry(&request, &result);
    return {std::move(result.tag), std::move(result.warnings)};
}

} // namespace gogo
