/*
 * Lends cores to a running encoder as bytes in a FIFO that this side both fills and drains. Give
 * writes one byte per core, and TakeBack reads out whatever is lying there, undrawn or put back
 * alike. TellReturned adds a notifier and a single-shot timer that share one rule: the notifier
 * stays off while the timer runs or a call awaits its TakeBack.
 */
#include "core/EncoderCores.h"

#include "platform/CleanSpawn.h"
#include "platform/PrivateRuntimeDir.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>
#include <vector>

std::unique_ptr<EncoderCores> EncoderCores::Create(const std::shared_ptr<PrivateRuntimeDir>& dir,
                                                   const std::string& name)
{
    if (!dir)
        return nullptr;
    const int fd = dir->MakeFifo(name);
    if (fd < 0)
        return nullptr;
    const int forChild = dir->OpenForChild(name);
    if (forChild < 0) {
        close(fd);
        dir->Remove(name);
        return nullptr;
    }
    // Plain new, as make_unique cannot reach the private constructor.
    return std::unique_ptr<EncoderCores>(new EncoderCores(dir, name, fd, forChild));
}

std::string EncoderCores::ChildPath()
{
    // Opening it opens that same FIFO anew; /proc is there wherever the program runs, a /dev/fd
    // link not always.
    return "/proc/self/fd/" + std::to_string(kHandedDescriptor);
}

EncoderCores::EncoderCores(std::shared_ptr<PrivateRuntimeDir> folder, std::string fifo, int descriptor,
                           int forChild)
    : dir(std::move(folder)), name(std::move(fifo)), fd(descriptor), childFd(forChild)
{
}

EncoderCores::~EncoderCores()
{
    // The notifier goes before the descriptor it watches is closed.
    returns.reset();
    close(childFd);
    close(fd);
    dir->Remove(name);
}

void EncoderCores::Give(int count)
{
    if (count <= 0)
        return;
    const std::vector<char> tokens(size_t(count), '+');
    size_t written = 0;
    while (written < tokens.size()) {
        const ssize_t n = write(fd, tokens.data() + written, tokens.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    given.start();
    if (returns) {
        // The bytes just written make this same descriptor readable, so the notifier would report
        // them at once.
        returns->setEnabled(false);
        drawing.start();
    }
}

// Reads until nothing is left, so the descriptor must be non-blocking. After Give(3) with one byte
// drawn, it returns 2.
int EncoderCores::TakeBack()
{
    int taken = 0;
    char tokens[64];
    for (;;) {
        const ssize_t n = read(fd, tokens, sizeof tokens);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        taken += int(n);
    }
    // While the timer still runs, its timeout turns the notifier on instead.
    if (returns && !drawing.isActive())
        returns->setEnabled(true);
    return taken;
}

void EncoderCores::TellReturned(std::function<void()> returned, int undrawnMs)
{
    StopTelling();
    returns = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    returns->setEnabled(false);
    // Level-triggered: off until the cores waiting are taken back, or it would fire on and on.
    QObject::connect(returns.get(), &QSocketNotifier::activated, returns.get(),
                     [this, returned = std::move(returned)] {
                         returns->setEnabled(false);
                         returned();
                     });
    drawing.setSingleShot(true);
    // Never early: the run takes back only what has waited that long.
    drawing.setTimerType(Qt::PreciseTimer);
    drawing.setInterval(undrawnMs);
    // Tied to the notifier, so resetting that drops this connection too and repeated TellReturned
    // calls do not pile up.
    QObject::connect(&drawing, &QTimer::timeout, returns.get(), [this] { returns->setEnabled(true); });
    drawing.start();
}

void EncoderCores::StopTelling()
{
    drawing.stop();
    returns.reset();
}
