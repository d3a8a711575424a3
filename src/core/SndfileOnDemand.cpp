// The program's few calls into libsndfile, which is loaded on the first of them rather than with the
// program: it and its seven codec libraries cost about a millisecond of every start, and the program
// needs them only for the "Sound files" filter, folders handed over and a run's weights. The encoder
// links libsndfile as usual. Where the library cannot be loaded, every file reads as no sound file.
#include <sndfile.h>

#include <dlfcn.h>

namespace {

void* Library()
{
    static void* const library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    return library;
}

// The library's own function of that name, looked up in it (never ours, which shadows it).
template <typename Function> Function* Real(const char* name)
{
    void* const library = Library();
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

} // namespace

extern "C" {

SNDFILE* sf_open(const char* path, int mode, SF_INFO* info)
{
    static auto* const real = Real<decltype(sf_open)>("sf_open");
    return real ? real(path, mode, info) : nullptr;
}

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int closeDescriptor)
{
    static auto* const real = Real<decltype(sf_open_fd)>("sf_open_fd");
    return real ? real(fd, mode, info, closeDescriptor) : nullptr;
}

int sf_command(SNDFILE* file, int command, void* data, int size)
{
    static auto* const real = Real<decltype(sf_command)>("sf_command");
    return real ? real(file, command, data, size) : 0;
}

int sf_close(SNDFILE* file)
{
    static auto* const real = Real<decltype(sf_close)>("sf_close");
    return real ? real(file) : 0;
}

} // extern "C"
