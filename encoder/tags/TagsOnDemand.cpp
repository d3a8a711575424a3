/*
 * Decides whether a source has tags worth reading and, if so, has them made into an ID3v2 tag by a
 * module loaded at run time. carryTags collects libsndfile's strings, asks mayHoldTags when there
 * are none, loads the module and fills a TagRequest. readBounded runs the module's entry on a
 * second thread and waits for a limited time. The two threads share a Reading, which lives until
 * the last of them lets go of it.
 */
#include "TagsOnDemand.h"

#include "Id3Tag.h"
#include "MetadataProbe.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <dlfcn.h>
#include <filesystem>
#include <lame/lame.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace gogo {

namespace {

std::string moduleDirectory()
{
    char path[PATH_MAX];
    // readlink writes no closing zero, so the length it returns marks the end of the path.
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

using TagEntry = decltype(&gogo_make_id3v2_tag_v1);

// TagLib's parsers recurse and may be slow on a crafted file: the tags are read on a thread with a
// stack of its own (reserved, its pages used only as touched) and given up on after a while.
constexpr size_t readerStackBytes = size_t(64) << 20;
constexpr int readerSeconds = 60;

// The caller fills entry and request before the thread starts; after that result belongs to the
// thread until done is set. Only done is guarded by the mutex.
struct Reading {
    TagEntry entry = nullptr;
    TagRequest request;
    TagResult result;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

void* readOnThread(void* argument)
{
    // Takes over the heap copy made by readBounded, so the Reading stays alive until this function
    // ends, even if the caller has given up.
    const std::unique_ptr<std::shared_ptr<Reading>> owned(static_cast<std::shared_ptr<Reading>*>(argument));
    Reading& reading = **owned;
    // Called without the mutex, or the caller could not wake from its wait when the time is up.
    reading.entry(&reading.request, &reading.result);
    const std::lock_guard lock(reading.mutex);
    reading.done = true;
    reading.changed.notify_all();
    return nullptr;
}

TagResult readBounded(TagEntry entry, TagRequest request)
{
    // Shared with the thread, which may outlive this call when it takes too long.
    const auto reading = std::make_shared<Reading>();
    reading->entry = entry;
    reading->request = std::move(request);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, readerStackBytes);
    pthread_t thread;
    auto* argument = new std::shared_ptr<Reading>(reading);
    const int started = pthread_create(&thread, &attributes, readOnThread, argument);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        // No thread started, so nobody else will free the copy.
        delete argument;
        return {{}, {"its tags are left out: no thread to read them on"}};
    }
    std::unique_lock lock(reading->mutex);
    // The test of done covers a thread that finishes before the wait begins and wake-ups without
    // cause.
    if (!reading->changed.wait_for(lock, std::chrono::seconds(readerSeconds),
                                   [&] { return reading->done; })) {
        // The thread may still be writing result, so it is left alone and a fresh one is returned.
        lock.unlock();
        pthread_detach(thread);
        return {{},
                {"its tags are left out: reading them takes longer than " + std::to_string(readerSeconds) +
                 " seconds"}};
    }
    lock.unlock();
    pthread_join(thread, nullptr);
    return std::move(reading->result);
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
    // The probe is skipped when libsndfile already gave text, since the module is needed then
    // anyway.
    if (request.sndfileStrings.empty() && !mayHoldTags(fd, info.format))
        return {};

    const std::string path = moduleDirectory() + "/" + tagModuleName;
    // Kept loaded: the encoder ends soon after, and TagLib's objects may outlive the call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<TagEntry>(dlsym(module, "gogo_make_id3v2_tag_v1")) : nullptr;
    if (!entry) {
        // Explains a failed dlopen as well as a missing symbol, since dlsym is only tried on a
        // loaded module.
        const char* why = dlerror();
        return {{},
                {"its tags are left out: the tag reader cannot be loaded (" + std::string(why ? why : path) +
                 ")"}};
    }
    // SF_COUNT_MAX stands for an unknown length, and times 1000 it would overflow. Multiplying
    // first keeps the milliseconds: 1000 frames at 44100 Hz give 22, where dividing first would
    // give 0.
    if (info.frames != SF_COUNT_MAX && info.samplerate > 0)
        request.lengthMs = int64_t(info.frames) * 1000 / info.samplerate;
    request.encoder = lameEncoderText();
    TagResult result = readBounded(entry, std::move(request));
    return {std::move(result.tag), std::move(result.warnings)};
}

} // namespace gogo
