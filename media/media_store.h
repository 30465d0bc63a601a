// The media store: media name to bytes, from the two embedded RAR archives and, in the
// development lookup mode, from loose files under the "Base/" folder.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::media {

enum class MediaLookupMode : std::int32_t {
    ArchivesThenFolder = 0,  // read "Base/" + name from disk on a miss, keep it
    ArchivesLogMisses = 1,   // log every miss
    ArchivesOnly = 3,        // never touch the disk, log nothing
};

// The result of a lookup. The bytes belong to the caller; empty when the name was not found.
struct MediaFile {
    std::vector<std::uint8_t> bytes;
    bool found = false;  // the name was found (its file may still hold no bytes)

    bool empty() const { return bytes.empty(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
    const std::uint8_t* data() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// One embedded archive: the resource's bytes, never copied or freed. Empty when missing.
struct MediaArchive {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    int resourceId = 0;

    std::span<const std::uint8_t> bytes() const { return {data, size}; }
};

// Loose media files larger than this are refused (the embedded archives hold far less).
inline constexpr std::uint64_t kMaxLooseFileBytes = 256ull << 20;

// One file read from the loose-file folder, kept for the rest of the run.
struct LooseFileEntry {
    std::string name;                 // the requested name in ASCII lower case
    std::vector<std::uint8_t> bytes;  // its own buffer: later reads never move it
};

// The folders the command line names for the store.
struct MediaFolders {
    std::string mediaDir;    // --media DIR: ArchivesThenFolder with DIR as the loose-file folder
    std::string contentDir;  // --content DIR: the media under DIR answer instead of the archives
};

struct MediaStore {
    std::int32_t lookupMode = static_cast<std::int32_t>(MediaLookupMode::ArchivesThenFolder);
    std::vector<LooseFileEntry> looseFiles;
    MediaArchive archiveA;            // resource 148
    MediaArchive archiveB;            // resource 150
    std::string baseDir = "Base";     // folder of loose files; --media DIR replaces it
    std::string contentDir;           // --content DIR: loose media answer instead of the archives
    std::set<std::string> reported;   // archive problems already written to the log

    // Any value other than 0, 1 and 3 behaves like 3.
    void setMode(std::int32_t mode);
    void setMode(MediaLookupMode mode) { setMode(static_cast<std::int32_t>(mode)); }

    // Takes "MediaData" 148 and 150 from the executable's resources, then the folders: a media
    // folder selects ArchivesThenFolder with it as the loose-file folder, and a content folder
    // answers from the media under it instead of the archives.
    void openArchives(const MediaFolders& folders = {});

    // The reason the --content folder cannot serve (it does not exist or is no folder), or
    // empty when it can or none is set.
    std::string contentDirProblem() const;

    // Uses these bytes as archives A and B (tools and tests); they must outlive the store's use.
    void setArchives(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

    // Archive A, then archive B (or the content folder), then loose files; a fresh scan on every
    // call, nothing cached but the loose files.
    MediaFile getFile(std::string_view name);

    // Whether getFile(name) would find bytes: an archive entry whose data passes its CRC-32
    // (checked in place when stored), a content-folder file that would be read; anything else
    // goes through getFile, with its reads and log lines.
    bool holds(std::string_view name);

private:
    bool fromArchive(const MediaArchive& archive, std::string_view name, MediaFile& file);
    bool fromContentDir(std::string_view name, MediaFile& file);
    bool fromLooseFiles(std::string_view name, MediaFile& file) const;
    void readLooseFile(std::string_view name);
    void reportOnce(const std::string& line);
};

extern MediaStore gMediaStore;

// A media name that could leave its folder: empty, absolute, with a drive letter, a NUL byte or
// a ".." component.
bool isUnsafeMediaName(std::string_view name);

}  // namespace velmora::media
