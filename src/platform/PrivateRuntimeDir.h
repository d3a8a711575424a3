// A folder of this user's alone for FIFOs and the like: in $XDG_RUNTIME_DIR where that is this
// user's (mode 0700), else made and checked in $TMPDIR (or /tmp). Everything in it is made, opened
// and removed by name relative to its descriptor, so that a link or a folder put at its name by
// someone else is never followed. Removing it removes only the names made through it, never
// recursively. A lock the owner holds tells a live folder from one a killed program left.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class PrivateRuntimeDir {
public:
    // A new folder named `prefix` and six random characters; nullptr when none can be made.
    // `parents` (tests) replaces the standard places, tried in turn.
    static std::unique_ptr<PrivateRuntimeDir> Create(const std::string& prefix,
                                                     const std::vector<std::string>& parents = {});
    // Removes the folders named `prefix`XXXXXX that this user's killed programs left in the standard
    // places (or `parents`): this user's, mode 0700, with a lock nobody holds. A folder without a
    // lock (as earlier versions made them) goes only when it holds nothing but FIFOs named by
    // numbers, none of them open anywhere, and nothing in it has changed for `quietSeconds`.
    // Answers how many.
    static int SweepStale(const std::string& prefix, const std::vector<std::string>& parents = {},
                          int quietSeconds = 60);
    // Where Create looks: $XDG_RUNTIME_DIR when it is this user's and 0700, then $TMPDIR or /tmp.
    static std::vector<std::string> StandardParents();

    ~PrivateRuntimeDir();
    PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
    PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

    // The folder's path, as it was made: another user may have renamed it since, so what is in it
    // is for children to have by descriptor (OpenForChild), not by this name.
    const std::string& Path() const { return path; }
    // A FIFO `name` (a plain name, no slash), opened for reading and writing without blocking;
    // its descriptor, or -1 with errno set.
    int MakeFifo(const std::string& name);
    // A FIFO MakeFifo made, opened again for reading and writing, blocking, close-on-exec: a
    // description of its own for a child to be handed, whose flags are the child's to change.
    // Its descriptor, or -1 with errno set.
    int OpenForChild(const std::string& name) const;
    // Removes `name` if this folder made it.
    void Remove(const std::string& name);

private:
    PrivateRuntimeDir(int parentFd, int dirFd, int lockFd, std::string name, std::string path);

    int parentFd;
    int dirFd;
    int lockFd;
    std::string name; // in the parent
    std::string path;
    std::vector<std::string> made;
};
