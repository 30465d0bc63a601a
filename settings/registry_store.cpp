// The settings store file: read whole, parsed leniently, replaced atomically on every write.
#include "settings/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "core/log.h"
#include "platform/file_replace.h"

namespace velmora::settings {

namespace {

// Keeps named unsigned 32-bit numbers in one text file per user. A read runs from storePath
// through readWholeFile to parseStoreText; no values are cached, so a lookup by name reads and
// parses the file again. A write merges its updates into the list just read, formats the whole
// list and hands it to platform::replaceFile, so entries the caller does not name survive.
// gSaveError holds the first failed save for the rest of the process; later failures only return
// false.
constexpr const char* kFolder = "Ondrik Studio";
constexpr const char* kFileName = "Velmora 3D Screensaver.conf";

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string configHome()
{
    // Candidates are tried in order and must be absolute: XDG_CONFIG_HOME is used as it is, while
    // HOME and the password entry's folder get "/.config" appended. An unset or empty variable
    // falls through to the next one.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')  // relative values are invalid and ignored
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.config";
    return {};
}

// Creates the folders of `path` that are missing (private to the user, as config folders are).
bool makeFolders(const std::string& path)
{
    // The search starts at 1 to skip the root slash. For "/home/u/.config" it makes "/home", then
    // "/home/u", and once find returns npos, substr yields the full path as the last part. EEXIST
    // is the normal case for the upper folders; any other errno stays set for saveFailed to
    // report.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool readWholeFile(const std::string& path, std::string& out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is tested here and again while reading, since the file can grow in between. Exactly
    // 65536 bytes still pass.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxStoreFileSize) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > kMaxStoreFileSize) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

void setValue(StoreValues& values, std::string_view name, std::uint32_t value)
{
    // Overwrites in place, so a repeated name keeps its first position but takes the last value:
    // "a=1", "b=2", "a=3" becomes a=3, b=2.
    for (auto& [n, v] : values)
        if (n == name) {
            v = value;
            return;
        }
    values.emplace_back(std::string(name), value);
}

}  // namespace

std::string storePath()
{
    std::string home = configHome();
    if (home.empty())
        return {};
    return home + "/" + kFolder + "/" + kFileName;
}

StoreParse parseStoreText(std::string_view text)
{
    StoreParse result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trim(line).empty())
            continue;
        std::size_t eq = line.find('=');
        std::string_view name = eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
        std::string_view number = eq == std::string_view::npos ? std::string_view{} : trim(line.substr(eq + 1));
        std::uint32_t value = 0;
        // For an unsigned type from_chars takes bare decimal digits: no sign, no prefix, no
        // leading blanks, hence the trim above. "4294967296" sets ec for overflow, and "12x" stops
        // with ptr before the x, so both count as malformed.
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        bool nameOk = !name.empty() && name.find('\0') == std::string_view::npos;
        if (!nameOk || number.empty() || ec != std::errc() || ptr != number.data() + number.size()) {
            ++result.malformedLines;
            continue;
        }
        setValue(result.values, name, value);
    }
    return result;
}

std::string formatStoreText(const StoreValues& values)
{
    std::string out;
    for (const auto& [name, value] : values)
        out += name + "=" + std::to_string(value) + "\n";
    return out;
}

std::optional<StoreValues> readStore()
{
    // An empty file gives an empty list, not nullopt; only a missing path or a failed read does
    // that.
    std::string path = storePath();
    std::string text;
    if (path.empty() || !readWholeFile(path, text))
        return std::nullopt;
    StoreParse parsed = parseStoreText(text);
    if (parsed.malformedLines > 0) {
        // Once per file and process: the same file is read again on every lookup.
        static std::set<std::string> reported;
        // insert reports true only for a path not seen before, so a changed XDG_CONFIG_HOME gets
        // its own message.
        if (reported.insert(path).second) {
            std::fprintf(stderr, "velmora: settings file \"%s\": %d malformed line(s) ignored\n",
                         path.c_str(), parsed.malformedLines);
            core::gLog.write("Settings file malformed: ", path);
        }
    }
    return std::move(parsed.values);
}

std::optional<std::uint32_t> readRegistryValue(std::string_view name)
{
    std::optional<StoreValues> values = readStore();
    if (!values)
        return std::nullopt;
    for (const auto& [n, v] : *values)
        if (n == name)
            return v;
    return std::nullopt;
}

std::uint32_t readRegistryDword(std::string_view name)
{
    // A missing entry and a stored 0 look alike here; readRegistryValue tells them apart.
    return readRegistryValue(name).value_or(0);
}

namespace {

std::string gSaveError;

// A failed save says so once per process (the saver runs on with what it has).
bool saveFailed(const std::string& what)
{
    // Copied first, because building and printing the message can change errno.
    const int error = errno;
    if (gSaveError.empty()) {
        gSaveError = what + ": " + std::strerror(error);
        std::fprintf(stderr, "velmora: cannot save the settings (%s)\n", gSaveError.c_str());
        core::gLog.writeLine("Settings not saved: " + gSaveError);
    }
    return false;
}

// Temporary files a save killed midway left behind: our own name pattern, and old enough that
// no save running now can own them (a save takes milliseconds).
void removeStaleTemporaries(const std::string& folder)
{
    const std::string prefix = platform::replaceTemporaryPrefix(kFileName);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        struct stat st {};
        // The link itself is examined, not its target, so its own owner and age decide.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid == getuid() &&
            now - st.st_mtime > kStaleTemporarySeconds)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

const std::string& lastSaveError()
{
    return gSaveError;
}

bool writeRegistryValues(const StoreValues& updates)
{
    std::string path = storePath();
    if (path.empty()) {
        // No system call has failed at this point, so errno gets a value for the strerror text in
        // saveFailed.
        errno = ENOENT;
        return saveFailed("no home folder");
    }
    std::string folder = path.substr(0, path.rfind('/'));
    if (!makeFolders(folder))
        return saveFailed(folder);
    removeStaleTemporaries(folder);

    // On a first save there is no file yet and the list starts empty. Reading right before writing
    // picks up entries saved since the caller last loaded.
    StoreValues values = readStore().value_or(StoreValues{});
    for (const auto& [name, value] : updates)
        setValue(values, name, value);
    const std::string text = formatStoreText(values);

    // Private to the user, as config files are; flushed to disk before it replaces the store.
    std::string error;
    if (!platform::replaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                               error, {.mode = 0600, .durable = true})) {
        // error already holds the text from replaceFile, so it is recorded as it stands rather
        // than through saveFailed, which would append strerror(errno).
        if (gSaveError.empty()) {
            gSaveError = error;
            std::fprintf(stderr, "velmora: cannot save the settings (%s)\n", gSaveError.c_str());
            core::gLog.writeLine("Settings not saved: " + gSaveError);
        }
        return false;
    }
    return true;
}

void writeRegistryDword(std::string_view name, std::uint32_t value)
{
    // The result is dropped, but the first failure of the process still reaches lastSaveError()
    // through this call.
    writeRegistryValues({{std::string(name), value}});
}

}  // namespace velmora::settings
