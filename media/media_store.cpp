// Media store: lookups in archive A, archive B and the loose-file folder, in that order.
#include "media/media_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/log.h"
#include "media/rar_reader.h"
#include "platform/resources.h"

namespace velmora::media {

// Turns a media name into bytes. getFile asks the two archives, or the content folder in their
// place when one is set, then the loose files already in memory; in ArchivesThenFolder mode a miss
// reads the file from baseDir into looseFiles and searches them again. holds answers whether bytes
// would be found, avoiding the full read where it can. The archives and folders must be set before
// lookups can use them. Lookups change looseFiles and the reported lines without a lock, so they
// must not overlap between threads.
MediaStore gMediaStore;

namespace {

namespace fs = std::filesystem;

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are, and so does the length.
std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The parts are views into name, which must outlive them. Empty parts are kept: "a//b" gives "a",
// "", "b", and an empty name gives one empty part.
std::vector<std::string_view> splitComponents(std::string_view name)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the final component is pushed too.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

MediaArchive archiveFrom(std::span<const std::uint8_t> bytes, int id)
{
    MediaArchive archive;
    archive.resourceId = id;
    // Leaves data null for an empty or over-large span, since size has 32 bits; fromArchive and
    // holds take null data as no archive.
    if (!bytes.empty() && bytes.size() <= 0xFFFFFFFFu) {
        archive.data = bytes.data();
        archive.size = static_cast<std::uint32_t>(bytes.size());
    }
    return archive;
}

// Reads a loose media file whole; one past kMaxLooseFileBytes is refused with one log line
// instead of being read into memory.
bool readWholeFile(const fs::path& path, std::vector<std::uint8_t>& out)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return false;
    if (size > kMaxLooseFileBytes) {
        // Kept for the whole run, so repeated lookups of one path log a single line.
        static std::set<std::string> reported;
        if (reported.insert(path.string()).second) {
            const std::string line = "File " + path.string() + " refused: " + std::to_string(size) +
                                     " bytes, more than " + std::to_string(kMaxLooseFileBytes);
            core::gLog.writeLine(line);
            std::fprintf(stderr, "velmora: %s\n", line.c_str());
        }
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // The size was taken before the file was opened; if fewer bytes arrive, the partial content is
    // dropped. An empty file passes, as 0 equals 0.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        out.clear();
        return false;
    }
    return true;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toLowerAscii(a) == toLowerAscii(b);
}

// Finds name under root as the original platform's file system would: "/" and "\" both
// separate folders, and each component takes an exact match first, otherwise the first entry
// (in sorted order) equal without regard to ASCII case.
bool findIgnoringCase(const fs::path& root, std::string_view name, fs::path& found)
{
    fs::path path = root;
    std::error_code ec;
    for (std::string_view part : splitComponents(name)) {
        // An empty or "." component rejects the whole name. ".." is not tested here, so callers
        // run isUnsafeMediaName first.
        if (part.empty() || part == ".")
            return false;
        fs::path exact = path / std::string(part);
        if (fs::exists(exact, ec)) {
            path = exact;
            continue;
        }
        std::vector<std::string> matches;
        // The error_code forms keep a folder that cannot be read from throwing; the loop just
        // ends.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (sameNameIgnoringCase(entry, part))
                matches.push_back(entry);
        }
        if (matches.empty())
            return false;
        // Directory order is unspecified, so the smallest name in byte order is taken: "TEST.JPG"
        // wins over "Test.jpg".
        path /= *std::min_element(matches.begin(), matches.end());
    }
    found = path;
    return true;
}

}  // namespace

bool isUnsafeMediaName(std::string_view name)
{
    // System file calls end a path at a NUL, so the name opened would differ from the name
    // checked.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return true;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    // Only a whole component counts: "a/../b" is refused, "a..b" is not.
    for (std::string_view part : splitComponents(name))
        if (part == "..")
            return true;
    return false;
}

void MediaStore::setMode(std::int32_t mode)
{
    lookupMode = mode;
}

void MediaStore::openArchives(const MediaFolders& folders)
{
    archiveA = archiveFrom(platform::findResource("MediaData", 148), 148);
    archiveB = archiveFrom(platform::findResource("MediaData", 150), 150);
    // An empty folder setting leaves the mode and the earlier folder unchanged.
    if (!folders.mediaDir.empty()) {
        baseDir = folders.mediaDir;
        setMode(MediaLookupMode::ArchivesThenFolder);
    }
    if (!folders.contentDir.empty())
        contentDir = folders.contentDir;
}

std::string MediaStore::contentDirProblem() const
{
    if (contentDir.empty())
        return {};
    std::error_code ec;
    // A path whose status cannot be read also counts as not existing, since exists returns false
    // on an error.
    if (!fs::exists(contentDir, ec))
        return "the content folder " + contentDir + " does not exist";
    if (!fs::is_directory(contentDir, ec))
        return "the content folder " + contentDir + " is not a folder";
    return {};
}

void MediaStore::setArchives(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    archiveA = archiveFrom(a, 148);
    archiveB = archiveFrom(b, 150);
}

MediaFile MediaStore::getFile(std::string_view name)
{
    MediaFile file;
    // Set early for the returns below; a lookup that goes on to the loose files overwrites it at
    // the end.
    file.found = true;
    // With a content folder set, the archives are not asked even when the folder lacks the name.
    if (!contentDir.empty()) {
        if (fromContentDir(name, file))
            return file;
    } else {
        if (fromArchive(archiveA, name, file) || fromArchive(archiveB, name, file))
            return file;
    }
    bool found = fromLooseFiles(name, file);
    if (!found && lookupMode == static_cast<std::int32_t>(MediaLookupMode::ArchivesThenFolder)) {
        // Success shows only as a new entry in looseFiles, so the search is repeated to copy its
        // bytes out.
        readLooseFile(name);
        found = fromLooseFiles(name, file);
    }
    if (!found && lookupMode == static_cast<std::int32_t>(MediaLookupMode::ArchivesLogMisses))
        core::gLog.writeLine("File " + std::string(name) + " not found in pak");
    file.found = found;
    return file;
}

bool MediaStore::holds(std::string_view name)
{
    if (!contentDir.empty()) {
        fs::path path;
        std::error_code ec;
        // As fromContentDir would read it: a safe name, a regular file of some bytes within the
        // limit, that can be opened.
        if (!isUnsafeMediaName(name) && findIgnoringCase(contentDir, name, path) && fs::is_regular_file(path, ec)) {
            // The size must be above 0 because getFile reports an empty file as found but without
            // bytes, and holds asks for bytes.
            const std::uintmax_t size = fs::file_size(path, ec);
            if (!ec && size > 0 && size <= kMaxLooseFileBytes && std::ifstream(path, std::ios::binary).is_open())
                return true;
        }
    } else {
        for (const MediaArchive* archive : {&archiveA, &archiveB})
            if (archive->data && rarHolds(archive->bytes(), name))
                return true;
    }
    // This may log a miss or load a loose file, as a plain lookup does.
    return !getFile(name).empty();
}

bool MediaStore::fromArchive(const MediaArchive& archive, std::string_view name, MediaFile& file)
{
    if (!archive.data)
        return false;
    RarExtractResult result = extractRar(archive.bytes(), name);
    if (result.status == RarStatus::Ok) {
        file.bytes = std::move(result.bytes);
        return true;
    }
    // A missing name is ordinary and stays silent. Any other failure is logged once, and the
    // caller still goes on to its next source.
    if (result.status != RarStatus::NotFound)
        reportOnce("Media archive " + std::to_string(archive.resourceId) + ": " + result.error);
    return false;
}

bool MediaStore::fromContentDir(std::string_view name, MediaFile& file)
{
    if (isUnsafeMediaName(name)) {
        reportOnce("File " + std::string(name) + " refused: unsafe path");
        return false;
    }
    fs::path path;
    return findIgnoringCase(contentDir, name, path) && readWholeFile(path, file.bytes);
}

bool MediaStore::fromLooseFiles(std::string_view name, MediaFile& file) const
{
    // Keys are lower case, so "Jpg/A.jpg" and "jpg/a.JPG" share one entry. Separators are not
    // unified: "jpg\a.jpg" gets its own.
    std::string lower = toLowerAscii(name);
    for (const LooseFileEntry& entry : looseFiles) {
        if (entry.name == lower) {
            // A copy, so the caller can change or drop its bytes while the entry stays.
            file.bytes = entry.bytes;
            return true;
        }
    }
    return false;
}

void MediaStore::readLooseFile(std::string_view name)
{
    // The name comes from media files; one that climbs out of the folder is never opened.
    if (isUnsafeMediaName(name)) {
        core::gLog.writeLine("File " + std::string(name) + " refused: unsafe path");
        return;
    }
    LooseFileEntry entry;
    fs::path path;
    // A failure adds no entry, so the next lookup of the name tries the disk and logs again.
    if (!findIgnoringCase(baseDir, name, path) || !readWholeFile(path, entry.bytes)) {
        core::gLog.writeLine("File " + std::string(name) + " not found");
        return;
    }
    entry.name = toLowerAscii(name);
    looseFiles.push_back(std::move(entry));
}

void MediaStore::reportOnce(const std::string& line)
{
    // insert reports true only for a line not yet in the set, which is never emptied here.
    if (reported.insert(line).second)
        core::gLog.writeLine(line);
}

}  // namespace velmora::media
