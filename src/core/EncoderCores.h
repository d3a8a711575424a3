// Further cores for one bundled encoder while it runs: a FIFO it reads a byte from for each thread
// it adds and writes the byte back to when that thread ends. What the encoder has not read can be
// taken back; what it holds comes back when it ends, whichever way.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class PrivateRuntimeDir;
class QSocketNotifier;

// The name of the run's folder for them starts with this; the rest is random.
inline constexpr const char* kCoresFolderPrefix = "tarnwick-cores-";

class EncoderCores {
public:
    // A FIFO named `name` in `dir`, which it keeps while it lives; nullptr when it cannot be made.
    static std::unique_ptr<EncoderCores> Create(const std::shared_ptr<PrivateRuntimeDir>& dir,
                                                const std::string& name);
    ~EncoderCores();
    EncoderCores(const EncoderCores&) = delete;
    EncoderCores& operator=(const EncoderCores&) = delete;

    // The FIFO as handed to the encoder, its descriptor kept open across the start as
    // kHandedDescriptor: a name no one else can point elsewhere, whatever becomes of the folder's.
    static std::string ChildPath();
    // The encoder's own description of the FIFO, to hand over at its start.
    int ChildDescriptor() const { return childFd; }
    void Give(int count);
    // Takes back every core the encoder has not drawn or has put back; how many.
    int TakeBack();
    // Calls `returned` once when cores wait in the FIFO, a core the encoder put back or cores it
    // left undrawn, so that the run need not look for them: not within `undrawnMs` of cores given,
    // while the encoder may still draw them, and again only after TakeBack.
    void TellReturned(std::function<void()> returned, int undrawnMs);
    // No more calls, as the encoder has ended.
    void StopTelling();
    // Milliseconds since cores were last given.
    qint64 SinceGiven() const { return given.isValid() ? given.elapsed() : -1; }

private:
    EncoderCores(std::shared_ptr<PrivateRuntimeDir> folder, std::string fifo, int descriptor, int forChild);
    std::shared_ptr<PrivateRuntimeDir> dir;
    std::string name;
    int fd = -1;
    int childFd = -1;
    QElapsedTimer given;
    std::unique_ptr<QSocketNotifier> returns;
    QTimer drawing; // while it runs, cores were given just now: not told yet
};
