#include "core/OutputFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Whether this user may make entries in the folder: the kernel's own answer (an immutable folder,
// a read-only mount and the permissions all count), for the effective user.
bool Writable(const std::string& folder)
{
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

OutputFolderCheck CheckOutputFolder(const std::string& folder)
{
    OutputFolderCheck check;
    if (folder.empty())
        return check;
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            check.kind = OutputFolderCheck::NotAFolder;
            check.error = std::make_error_code(std::errc::not_a_directory);
        } else if (!Writable(folder)) {
            check.kind = OutputFolderCheck::ReadOnly;
            check.error = LastError();
        }
        return check;
    }
    // Missing, or a file stands where a folder above it should be: what is above decides.
    if (errno != ENOENT && errno != ENOTDIR) {
        check.kind = OutputFolderCheck::CannotBeMade;
        check.error = LastError();
        check.blocker = folder;
        return check;
    }
    // The nearest path above that exists decides whether the rest can be made.
    fs::path above = fs::path(folder).lexically_normal();
    if (above.has_relative_path() && above.filename().empty())
        above = above.parent_path();
    while (true) {
        above = above.has_parent_path() && above.parent_path() != above ? above.parent_path() : fs::path(".");
        if (stat(above.c_str(), &status) == 0)
            break;
        if (errno != ENOENT && errno != ENOTDIR) {
            check.kind = OutputFolderCheck::CannotBeMade;
            check.error = LastError();
            check.blocker = above.string();
            return check;
        }
    }
    check.blocker = above.string();
    if (!S_ISDIR(status.st_mode)) {
        check.kind = OutputFolderCheck::CannotBeMade;
        check.error = std::make_error_code(std::errc::not_a_directory);
    } else if (!Writable(check.blocker)) {
        check.kind = OutputFolderCheck::CannotBeMade;
        check.error = LastError();
    } else {
        check.kind = OutputFolderCheck::Missing;
        check.blocker.clear();
    }
    return check;
}

std::error_code MakeOutputFolder(const std::string& folder)
{
    std::error_code error;
    if (!folder.empty())
        fs::create_directories(folder, error);
    return error;
}
