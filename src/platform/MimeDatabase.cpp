/*
 * Installs, finds and deletes MIME types in the user's shared MIME database, together with the
 * icons, desktop entry and default application that go with a type. An installation writes these
 * first and the type's XML package last, since the package carries a record of what was written;
 * then update-mime-database compiles the folder. Deletion reads that record back, removes the
 * package and recompiles, and only then takes away the recorded pieces. Lookups go through the
 * user's directory and then the system ones. No state is kept between calls: the environment and
 * the files are read again each time, and failures come back as errno values.
 */
#include "platform/MimeDatabase.h"

#include "platform/CleanSpawn.h"
#include "platform/PathEncoding.h"
#include "platform/RegularFile.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mimedb {

namespace {

namespace fs = std::filesystem;

const QString kSharedMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
// Our own element in the package says what else the installation wrote, so that deleting removes
// exactly that and a package of someone else's is never taken for ours.
const QString kInstallNs = QStringLiteral("urn:x-tarnwick:mime-install");
const char* const kDefaultGroup = "[Default Applications]";
// The sizes Install writes and the only ones Delete removes. Install picks the 16 pixel picture
// for 16 and the 32 pixel one for anything else, so a new size here needs its own picture there.
const int kIconSizes[] = {16, 32};
// How long a file of each kind the desktop keeps can reasonably be; longer ones are not read.
constexpr size_t kTypesLimit = size_t(8) << 20;    // the compiled list of every type
// A shift by 20 counts in MiB: 32 << 20 is 33,554,432 bytes. The limit holds for reading a package
// and for the check made before the compiling tool runs.
constexpr size_t kPackageLimit = size_t(32) << 20; // freedesktop.org.xml is a few MB
constexpr size_t kMimeAppsLimit = size_t(1) << 20;

// A relative HOME is no home: the data directory would follow the working directory.
std::string HomeDir()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // The account database is asked only when HOME is unset or not absolute.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    // The last resort keeps the result absolute, so paths built on it never depend on the working
    // directory.
    return "/";
}

// The base directory in `variable`; relative values are invalid and give way to the default.
std::string BaseDir(const char* variable, const char* underHome)
{
    // An empty variable fails this test too, because its first character is the terminating zero.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return HomeDir() + underHome;
}

// media/subtype, both made of the characters a MIME name may hold: it becomes a file name.
bool ValidType(const std::string& type)
{
    const size_t slash = type.find('/');
    // Exactly one slash, with something on both sides. An empty string has no slash and is refused
    // here, so front() is never called on it. A leading dot in either half is refused as well:
    // "text/.x" fails, "text/x.y" passes.
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() ||
        type.find('/', slash + 1) != std::string::npos || type.front() == '.' || type[slash + 1] == '.')
        return false;
    for (char c : type) {
        // The slash is in the set because the loop also meets the separator; the test above has
        // already ruled out a second one.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::string_view("/!#$&-^_.+").find(c) != std::string_view::npos;
        if (!allowed)
            return false;
    }
    return true;
}

// A single name for a file in a directory we write to.
bool ValidFileName(const std::string& name)
{
    // A zero byte would cut the name short once the path is passed to the system as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> ReadFile(const std::string& path, size_t limit)
{
    // Every outcome other than a complete read becomes nullopt, so callers cannot tell a missing
    // file from one that was refused or failed. Where the difference matters they must check for
    // existence themselves, as MimeApps::Load does.
    RegularRead read = ReadRegularFile(path, limit);
    if (read.outcome != RegularRead::Read)
        return std::nullopt;
    // The bytes are a member of a local, which a plain return would copy; the move spares copying
    // up to `limit` bytes.
    return std::move(read.bytes);
}

// Replaces the file whole, never writing through a link at its name; its directories are made as
// needed.
int WriteFile(const std::string& path, const std::string& content)
{
    std::error_code error;
    // Directories that exist already are no error here.
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error)
        return error.value();
    return ReplaceFile(path, content);
}

int RemoveFile(const std::string& path)
{
    // A file that is already gone counts as removed, so undoing or deleting does not fail over a
    // piece someone else took away.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line: "a\nb" and "a\nb\n" both give {a, b}. Blank lines in
    // between are kept.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    // Each line gets its newline, so a file that lacked the last one gains it when written back.
    // No lines give an empty text.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Trimmed(const std::string& text)
{
    // Carriage returns count as blanks, so lines from a file with CRLF endings still compare
    // equal.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether a package file (the XML form) defines `type`.
bool PackageDefines(const std::string& path, const std::string& type)
{
    const std::optional<std::string> text = ReadFile(path, kPackageLimit);
    if (!text)
        return false;
    QXmlStreamReader xml(QByteArray::fromStdString(*text));
    const QString wanted = QString::fromStdString(type);
    // atEnd also becomes true on a parse error, so a broken package ends the loop. A matching
    // element before the break still counts.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("mime-type") &&
            xml.attributes().value(QLatin1String("type")) == wanted)
            return true;
    }
    return false;
}

// One MIME directory of the search path: the compiled list of types when there is one, else the
// package files themselves (a database nobody has compiled yet).
bool DirectoryKnows(const std::string& mimeDir, const std::string& type)
{
    // When the list can be read it decides alone, and the packages are not consulted even if the
    // type is absent from it. A list that is missing, refused or too long leads to the packages
    // instead.
    if (std::optional<std::string> types = ReadFile(mimeDir + "/types", kTypesLimit)) {
        for (const std::string& line : SplitLines(*types)) {
            // Whole lines are compared, case included, so "text/x-foo" is not found in
            // "text/x-foobar".
            if (line == type)
                return true;
        }
        return false;
    }
    std::error_code error;
    // With the error code given, a missing folder yields an empty walk rather than an exception,
    // and the type counts as unknown.
    for (const fs::directory_entry& entry : fs::directory_iterator(mimeDir + "/packages", error)) {
        if (entry.path().extension() == ".xml" && PackageDefines(entry.path().string(), type))
            return true;
    }
    return false;
}

// Compiles the user's database. The tool leaves out a package it cannot read yet still succeeds,
// so `expected`, when given, must be among the compiled types afterwards.
int UpdateDatabase(const std::string& mimeDir, const std::string* expected)
{
    // The tool reads every package in the folder, and would wait on a FIFO among them for good or
    // read /dev/zero without end: it is not run over one that is no regular file of sane length.
    bool readable = true;
    std::error_code walkError;
    for (const fs::directory_entry& entry : fs::directory_iterator(mimeDir + "/packages", walkError)) {
        // This relies on the order of the outcomes: those after Missing stop the run. Missing
        // itself does not, as an entry may vanish between the listing and the read.
        if (entry.path().extension() == ".xml" &&
            ReadRegularFile(entry.path().string(), kPackageLimit).outcome > RegularRead::Missing)
            readable = false;
    }
    if (!readable)
        return EIO;
    pid_t pid = 0;
    const int spawned = CleanSpawn("update-mime-database", {mimeDir}, true, -1, &pid);
    if (spawned != 0)
        return spawned;
    int status = 0;
    // A signal may interrupt the wait before the tool has ended; only then is it tried again. The
    // child has to be waited for here, both to reap it and because the compiled list is read next.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    // The exit code means something only if the tool exited by itself, so ending by a signal is
    // tested first. Both cases give EIO.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return EIO;
    // This reads the list the tool has just written. Callers that are taking a type out pass null,
    // as there is nothing to expect.
    if (expected && !DirectoryKnows(mimeDir, *expected))
        return EIO;
    return 0;
}

std::string IconPath(int size, const std::string& iconName)
{
    // Size 16 and name "x-foo" give icons/hicolor/16x16/mimetypes/x-foo.png under the data home.
    // Install and Delete both build the path here, so the two agree on it.
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    return DataHome() + "/icons/hicolor/" + dim + "/mimetypes/" + iconName + ".png";
}

bool DesktopEntryExists(const std::string& id)
{
    // The user's directory and the system ones are all searched: an entry found in any of them is
    // used as it is, and Install writes none of its own.
    std::vector<std::string> dirs{DataHome()};
    for (const std::string& dir : DataDirs())
        dirs.push_back(dir);
    std::error_code error;
    for (const std::string& dir : dirs) {
        if (fs::exists(dir + "/applications/" + id, error))
            return true;
    }
    return false;
}

// What an installation wrote besides the package, as recorded in it.
struct Manifest {
    std::string iconName;
    // Only sizes whose picture was actually written are listed.
    std::vector<int> iconSizes;
    std::string desktopEntryId;
    // Stays false when an entry of that id was already there; Delete then leaves the entry alone.
    bool wroteDesktopEntry = false;
    // Set when there was no mimeapps.list before. The file is removed again only if it is also
    // blank by then, so entries added since survive.
    bool createdMimeApps = false;
    bool addedDefaultGroup = false;
};

std::string PackageText(const MimeTypeDefinition& definition, const Manifest& manifest)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Namespaces declared before the first element are attached to that element, the root, so the
    // elements inside need no declarations of their own.
    xml.writeDefaultNamespace(kSharedMimeNs);
    xml.writeNamespace(kInstallNs, QStringLiteral("tarnwick"));
    xml.writeStartElement(kSharedMimeNs, QStringLiteral("mime-info"));
    xml.writeStartElement(kSharedMimeNs, QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), QString::fromStdString(definition.type));
    xml.writeTextElement(kSharedMimeNs, QStringLiteral("comment"),
                         QString::fromStdString(definition.description));
    if (!definition.subClassOf.empty()) {
        // Attributes written after an empty element still belong to it, until the next element
        // begins. Each attribute must therefore follow its element directly.
        xml.writeEmptyElement(kSharedMimeNs, QStringLiteral("sub-class-of"));
        xml.writeAttribute(QStringLiteral("type"), QString::fromStdString(definition.subClassOf));
    }
    if (!definition.extension.empty()) {
        xml.writeEmptyElement(kSharedMimeNs, QStringLiteral("glob"));
        // The extension comes without its dot: "foo" gives the pattern "*.foo".
        xml.writeAttribute(QStringLiteral("pattern"),
                           QStringLiteral("*.") + QString::fromStdString(definition.extension));
    }
    if (!manifest.iconName.empty()) {
        xml.writeEmptyElement(kSharedMimeNs, QStringLiteral("icon"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(manifest.iconName));
    }
    QStringList sizes;
    for (int size : manifest.iconSizes)
        sizes << QString::number(size);
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Our element has to stay inside mime-type, since ReadManifest accepts it only between the
    // start and end of the wanted type.
    xml.writeEmptyElement(kInstallNs, QStringLiteral("installed"));
    // Sizes are joined by blanks, as in "16 32"; with no icons the attribute is empty and reads
    // back as an empty list.
    xml.writeAttribute(QStringLiteral("icon-sizes"), sizes.join(QLatin1Char(' ')));
    xml.writeAttribute(QStringLiteral("desktop-entry"), QString::fromStdString(manifest.desktopEntryId));
    xml.writeAttribute(QStringLiteral("wrote-desktop-entry"), flag(manifest.wroteDesktopEntry));
    xml.writeAttribute(QStringLiteral("created-mimeapps"), flag(manifest.createdMimeApps));
    xml.writeAttribute(QStringLiteral("added-default-group"), flag(manifest.addedDefaultGroup));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString();
}

// The manifest of our package for `type`, or nothing when the package is missing or not ours.
std::optional<Manifest> ReadManifest(const std::string& path, const std::string& type)
{
    const std::optional<std::string> text = ReadFile(path, kPackageLimit);
    if (!text)
        return std::nullopt;
    QXmlStreamReader xml(QByteArray::fromStdString(*text));
    const QString wanted = QString::fromStdString(type);
    // True while the reader is inside the mime-type element of the wanted type, so icons and
    // records of other types in the same file are passed over.
    bool inType = false;
    std::optional<Manifest> manifest;
    Manifest found;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("mime-type"))
            inType = false;
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() == kSharedMimeNs && xml.name() == QLatin1String("mime-type")) {
            inType = xml.attributes().value(QLatin1String("type")) == wanted;
        } else if (inType && xml.namespaceUri() == kSharedMimeNs && xml.name() == QLatin1String("icon")) {
            found.iconName = xml.attributes().value(QLatin1String("name")).toString().toStdString();
        } else if (inType && xml.namespaceUri() == kInstallNs && xml.name() == QLatin1String("installed")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const auto flag = [&](const char* name) {
                return attributes.value(QLatin1String(name)) == QLatin1String("true");
            };
            // Text that is no number becomes 0, which Delete ignores because it is not among
            // kIconSizes.
            for (const QString& size : attributes.value(QLatin1String("icon-sizes"))
                                           .toString()
                                           .split(QLatin1Char(' '), Qt::SkipEmptyParts))
                found.iconSizes.push_back(size.toInt());
            found.desktopEntryId = attributes.value(QLatin1String("desktop-entry")).toString().toStdString();
            found.wroteDesktopEntry = flag("wrote-desktop-entry");
            found.createdMimeApps = flag("created-mimeapps");
            found.addedDefaultGroup = flag("added-default-group");
            // Only our own element sets the result. A package that defines the type without it
            // gives nothing, and so is treated as someone else's.
            manifest = found;
        }
    }
    // The file must parse to its end: an error after our element still discards the record.
    if (xml.hasError() || !manifest)
        return std::nullopt;
    // The icon element may follow ours.
    manifest->iconName = found.iconName;
    return manifest;
}

// mimeapps.list, edited line by line so that everything but our one entry stays as it was.
class MimeApps {
public:
    // A link at the name is read through and, when written, replaced by the edited file.
    MimeApps() : path(ConfigHome() + "/mimeapps.list") {}

    // 0, or an errno value; nothing is written on failure.
    int Load()
    {
        std::error_code error;
        existed = fs::exists(path, error);
        if (error)
            return error.value();
        // No file is a normal start: the lines stay empty and AddDefault builds the first group.
        if (!existed)
            return 0;
        std::optional<std::string> text = ReadFile(path, kMimeAppsLimit);
        // The file was there a moment ago, so failing to read it is an error. Going on as if it
        // were empty would replace the user's defaults with our entry alone.
        if (!text)
            return EIO;
        lines = SplitLines(*text);
        return 0;
    }

    bool Existed() const { return existed; }

    // Puts `id` first among the defaults for `type`. Says whether it had to add the group.
    bool AddDefault(const std::string& type, const std::string& id)
    {
        size_t group = FindGroup();
        bool addedGroup = false;
        // An index equal to the number of lines means there is no such group. After the push the
        // same index points at the new header, so the code below needs no second search.
        if (group == lines.size()) {
            lines.push_back(kDefaultGroup);
            addedGroup = true;
        }
        // The id goes first and is dropped from its old place: adding b.desktop to
        // "text/x-foo=a.desktop;b.desktop;" gives "text/x-foo=b.desktop;a.desktop;".
        std::vector<std::string> ids{id};
        if (std::optional<size_t> entry = FindEntry(group, type)) {
            for (const std::string& other : Values(lines[*entry])) {
                if (other != id)
                    ids.push_back(other);
            }
            lines[*entry] = Entry(type, ids);
        } else {
            lines.insert(lines.begin() + std::ptrdiff_t(group) + 1, Entry(type, ids));
        }
        return addedGroup;
    }

    // Takes `id` out of the defaults for `type`; the group goes too when we added it and it is
    // left empty. Says whether anything changed.
    bool RemoveDefault(const std::string& type, const std::string& id, bool removeEmptyGroup)
    {
        const size_t group = FindGroup();
        if (group == lines.size())
            return false;
        std::optional<size_t> entry = FindEntry(group, type);
        if (!entry)
            return false;
        std::vector<std::string> ids = Values(lines[*entry]);
        const size_t before = ids.size();
        std::erase(ids, id);
        // An unchanged count means the id was not listed. Callers then skip writing, and the file
        // is not touched.
        if (ids.size() == before)
            return false;
        if (ids.empty())
            lines.erase(lines.begin() + std::ptrdiff_t(*entry));
        else
            lines[*entry] = Entry(type, ids);
        // The group's index still holds, as the erased entry lay below it. With the header at 4
        // and its only entry at 5, the group now ends at 5, which is 4 + 1, and the header goes. A
        // blank line or comment left in the group keeps it.
        if (removeEmptyGroup && GroupEnd(group) == group + 1)
            lines.erase(lines.begin() + std::ptrdiff_t(group));
        return true;
    }

    bool Blank() const
    {
        // A file without lines is blank too. A comment or a group header is not blank and keeps
        // the file.
        return std::all_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return Trimmed(line).empty(); });
    }

    int WriteBack() const { return WriteFile(path, JoinLines(lines)); }
    int Remove() const { return RemoveFile(path); }

private:
    static bool IsGroupHeader(const std::string& line)
    {
        const std::string text = Trimmed(line);
        return text.size() >= 2 && text.front() == '[' && text.back() == ']';
    }

    size_t FindGroup() const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (Trimmed(lines[i]) == kDefaultGroup)
                return i;
        }
        return lines.size();
    }

    // The first line after the group's own lines.
    size_t GroupEnd(size_t group) const
    {
        size_t i = group + 1;
        while (i < lines.size() && !IsGroupHeader(lines[i]))
            ++i;
        return i;
    }

    std::optional<size_t> FindEntry(size_t group, const std::string& type) const
    {
        // The first matching line wins, and later duplicates are neither read nor changed. Blanks
        // around the key are ignored, and comments and lines without an equals sign are skipped.
        for (size_t i = group + 1; i < GroupEnd(group); ++i) {
            const std::string& line = lines[i];
            const size_t equals = line.find('=');
            if (Trimmed(line).starts_with('#') || equals == std::string::npos)
                continue;
            if (Trimmed(line.substr(0, equals)) == type)
                return i;
        }
        return std::nullopt;
    }

    static std::vector<std::string> Values(const std::string& line)
    {
        std::vector<std::string> values;
        // The line must hold an equals sign, which FindEntry has made sure of. Empty items are
        // dropped: "t/x= a.desktop;;b.desktop" gives a.desktop and b.desktop.
        std::stringstream list(line.substr(line.find('=') + 1));
        for (std::string value; std::getline(list, value, ';');) {
            value = Trimmed(value);
            if (!value.empty())
                values.push_back(value);
        }
        return values;
    }

    static std::string Entry(const std::string& type, const std::vector<std::string>& ids)
    {
        std::string line = type + "=";
        // Every id is followed by a semicolon, the last one included.
        for (const std::string& id : ids)
            line += id + ";";
        return line;
    }

    std::string path;
    std::vector<std::string> lines;
    // How Load found the file; writing it later does not change this.
    bool existed = false;
};

} // namespace

std::string DataHome()
{
    return BaseDir("XDG_DATA_HOME", "/.local/share");
}

std::string ConfigHome()
{
    return BaseDir("XDG_CONFIG_HOME", "/.config");
}

std::vector<std::string> DataDirs()
{
    const char* value = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset. Relative entries are dropped below, and the order is
    // kept, which sets the order of the lookups.
    const std::string list = value && *value ? value : "/usr/local/share/:/usr/share/";
    std::vector<std::string> dirs;
    std::stringstream parts(list);
    for (std::string dir; std::getline(parts, dir, ':');) {
        if (!dir.empty() && dir.front() == '/')
            dirs.push_back(dir);
    }
    return dirs;
}

std::string PackagePath(const std::string& type)
{
    std::string name = type;
    // "text/x-foo" becomes text-x-foo.xml. Two types can meet in one name, as "a/b-c" and "a-b/c"
    // do; the type stored inside the package, which ReadManifest compares, tells them apart.
    std::replace(name.begin(), name.end(), '/', '-');
    return DataHome() + "/mime/packages/" + name + ".xml";
}

bool IsInstalled(const std::string& type)
{
    if (!ValidType(type))
        return false;
    if (DirectoryKnows(DataHome() + "/mime", type))
        return true;
    for (const std::string& dir : DataDirs()) {
        if (DirectoryKnows(dir + "/mime", type))
            return true;
    }
    return false;
}

int Install(const MimeTypeDefinition& definition)
{
    // These values become parts of paths, so they are checked before anything is written. An empty
    // icon name or desktop entry id is allowed and skips that part.
    if (!ValidType(definition.type) ||
        (!definition.iconName.empty() && !ValidFileName(definition.iconName)) ||
        (!definition.desktopEntryId.empty() && !ValidFileName(definition.desktopEntryId)))
        return EINVAL;
    const std::string mimeDir = DataHome() + "/mime";
    const std::string package = PackagePath(definition.type);
    // A package of that name that is not ours stays as it is.
    std::error_code error;
    if (fs::exists(package, error) && !ReadManifest(package, definition.type))
        return EEXIST;

    Manifest manifest;
    manifest.iconName = definition.iconName;
    manifest.desktopEntryId = definition.desktopEntryId;
    // Paths are added only after their write succeeded, so undo leaves alone a file that could not
    // be written.
    std::vector<std::string> written;
    std::optional<MimeApps> mimeApps;
    // Hands its argument back so that a failing step can undo and return its own error in one
    // statement. Results of the removals are ignored in favour of that first error.
    const auto undo = [&](int status) {
        for (const std::string& path : written)
            RemoveFile(path);
        if (mimeApps &&
            mimeApps->RemoveDefault(definition.type, manifest.desktopEntryId, manifest.addedDefaultGroup)) {
            if (manifest.createdMimeApps && mimeApps->Blank())
                mimeApps->Remove();
            else
                mimeApps->WriteBack();
        }
        return status;
    };

    if (!definition.desktopEntryId.empty()) {
        if (!DesktopEntryExists(definition.desktopEntryId)) {
            const std::string entry = DataHome() + "/applications/" + definition.desktopEntryId;
            if (int status = WriteFile(entry, definition.desktopEntry))
                return undo(status);
            written.push_back(entry);
            manifest.wroteDesktopEntry = true;
        }
        MimeApps apps;
        if (int status = apps.Load())
            return undo(status);
        // Whether the file existed is known only after Load, and both flags have to be in the
        // manifest before the package text is made.
        manifest.createdMimeApps = !apps.Existed();
        manifest.addedDefaultGroup = apps.AddDefault(definition.type, definition.desktopEntryId);
        if (int status = apps.WriteBack())
            return undo(status);
        // Kept only once the file has been written: until then undo has no entry to take out of
        // it.
        mimeApps = apps;
    }

    if (!definition.iconName.empty()) {
        for (int size : kIconSizes) {
            const std::string& png = size == 16 ? definition.icon16Png : definition.icon32Png;
            // No picture was given for this size, so it is neither written nor recorded.
            if (png.empty())
                continue;
            const std::string path = IconPath(size, definition.iconName);
            if (int status = WriteFile(path, png))
                return undo(status);
            written.push_back(path);
            manifest.iconSizes.push_back(size);
        }
    }

    // The package comes after the other pieces because its text includes the finished manifest.
    if (int status = WriteFile(package, PackageText(definition, manifest)))
        return undo(status);
    written.push_back(package);
    if (int status = UpdateDatabase(mimeDir, &definition.type)) {
        undo(status);
        // With the package gone, compiling again takes the type out of whatever the failed run
        // left. Its result is ignored, as the caller needs the first error.
        UpdateDatabase(mimeDir, nullptr);
        return status;
    }
    return 0;
}

int Delete(const std::string& type)
{
    if (!ValidType(type))
        return EINVAL;
    const std::string package = PackagePath(type);
    const std::optional<Manifest> manifest = ReadManifest(package, type);
    // EPERM says the type is known but was not installed from here; ENOENT says it is not known at
    // all.
    if (!manifest)
        return IsInstalled(type) ? EPERM : ENOENT;

    // The type goes first; if the database cannot be compiled without it, everything stays.
    const std::optional<std::string> packageText = ReadFile(package, kPackageLimit);
    // The text is held in memory before the file goes, so that it can be put back if compiling
    // fails.
    if (!packageText)
        return EIO;
    if (int status = RemoveFile(package))
        return status;
    if (int status = UpdateDatabase(DataHome() + "/mime", nullptr)) {
        WriteFile(package, *packageText);
        return status;
    }

    int result = 0;
    // From here the type is already gone, so one failure does not stop the rest of the clean-up.
    // The first error is kept and returned at the end.
    const auto keep = [&result](int status) {
        if (result == 0)
            result = status;
    };
    if (!manifest->iconName.empty() && ValidFileName(manifest->iconName)) {
        for (int size : manifest->iconSizes) {
            // Sizes and names come from a file on disk, so they are checked again before they form
            // a path: a recorded size of 48 is passed over.
            if (std::find(std::begin(kIconSizes), std::end(kIconSizes), size) != std::end(kIconSizes))
                keep(RemoveFile(IconPath(size, manifest->iconName)));
        }
    }
    if (!manifest->desktopEntryId.empty() && ValidFileName(manifest->desktopEntryId)) {
        MimeApps apps;
        if (int status = apps.Load()) {
            keep(status);
        } else if (apps.RemoveDefault(type, manifest->desktopEntryId, manifest->addedDefaultGroup)) {
            // The list is removed only if the installation created it and nothing but blank lines
            // is left; otherwise the edited lines are written back.
            keep(manifest->createdMimeApps && apps.Blank() ? apps.Remove() : apps.WriteBack());
        }
        if (manifest->wroteDesktopEntry)
            keep(RemoveFile(DataHome() + "/applications/" + manifest->desktopEntryId));
    }
    return result;
}

} // namespace mimedb
