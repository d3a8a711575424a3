/*
 * Makes paths absolute, with links resolved or left alone, and takes failures as error codes,
 * falling back to a simpler path or to false.
 */
#include "core/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string UntraversedPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        return path;
    // Normalising is textual: "/a/link/../b" becomes "/a/b" wherever the link points.
    return absolute.lexically_normal().string();
}

std::string TraversedPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return UntraversedPath(path);
    return canonical.string();
}

bool ExistsTraversed(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(fs::path(path), error);
}
