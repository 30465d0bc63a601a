// Stored-RAR writer for the baked media archives and for test fixtures.
#include "media/rar_writer.h"

#include <algorithm>
#include <set>

#include "media/rar_crc.h"

namespace velmora::media {
namespace {

// Builds a RAR archive in memory by appending to one byte vector, low byte first. The two public
// functions share writeRar, and the options pointer they hand down picks the method: null stores
// the files, anything else packs them. writeRar normalises the names, adds missing top-level
// folders and leaves the entry fields to appendEntry. A header is first built without its
// checksum, which appendHeader puts in front, so the size fields count two bytes more than the
// body holds.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Appends a header whose CRC field is the low 16 bits of the CRC-32 of the rest of it.
void appendHeader(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body)
{
    std::uint32_t crc = crc32Of(body.data(), body.size()) & 0xFFFF;
    put16(out, crc);
    out.insert(out.end(), body.begin(), body.end());
}

// Years since 1980 start at bit 25, the month at bit 21 and the day at bit 16. A fixed date keeps
// stored output the same for the same entries.
constexpr std::uint32_t kDosTime = (((2026 - 1980) << 25) | (1 << 21) | (1 << 16));  // 2026-01-01

std::string archiveName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    // For an empty name, or one of backslashes alone, the search gives npos; the minimum turns
    // that into the full length, so the erase stays valid and leaves an empty name.
    name.erase(0, std::min(name.find_first_not_of('\\'), name.size()));
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

void appendEntry(std::vector<std::uint8_t>& out, const std::string& name, const std::vector<std::uint8_t>& bytes,
                 bool directory, const Rar20PackOptions* pack)
{
    std::uint64_t size = directory ? 0 : bytes.size();
    std::vector<std::uint8_t> packed;
    if (pack && !directory)
        packed = packRar20(bytes, *pack);
    const std::vector<std::uint8_t>& data = pack ? packed : bytes;
    std::uint64_t packedSize = directory ? 0 : data.size();
    std::uint32_t dictFlags = 0;
    // Each doubling above 64K adds 0x20: 128K gives 0x20, 256K 0x40 and 1M 0x80. A size in between
    // counts as the next larger one. The stop at 0x80 keeps a file's value apart from 0xE0, which
    // marks a directory.
    if (pack)
        for (std::uint32_t d = 64u * 1024u; d < pack->dictionarySize && dictFlags < 0x80; d *= 2)
            dictFlags += 0x20;
    bool large = size > 0xFFFFFFFFu || packedSize > 0xFFFFFFFFu;
    bool unicode = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    std::uint32_t flags = 0x8000 | (directory ? 0xE0 : 0x00) | (large ? 0x100 : 0) | (unicode ? 0x200 : 0) |
                          (directory ? 0 : dictFlags);
    // The header size is a 16-bit field, and 32 fixed bytes plus 8 for large sizes leave 65495 for
    // the name.
    std::size_t nameSize = std::min<std::size_t>(name.size(), 0xFFFF - 40);
    std::vector<std::uint8_t> header = {0x74};
    put16(header, flags);
    // The 32 includes the two checksum bytes that appendHeader adds; a 15-character name such as
    // Music\music.ogg gives 47.
    put16(header, static_cast<std::uint32_t>(32 + (large ? 8 : 0) + nameSize));
    put32(header, static_cast<std::uint32_t>(packedSize));
    put32(header, static_cast<std::uint32_t>(size));  // unpacked size
    header.push_back(2);                               // host: Win32
    put32(header, directory ? 0 : crc32Of(bytes.data(), bytes.size()));
    put32(header, kDosTime);
    header.push_back(20);                              // version needed to extract
    header.push_back(pack && !directory ? 0x33 : 0x30);  // method: normal / store
    put16(header, static_cast<std::uint32_t>(nameSize));
    put32(header, directory ? 0x10 : 0x20);            // attributes: directory / archive
    if (large) {
        put32(header, static_cast<std::uint32_t>(packedSize >> 32));
        put32(header, static_cast<std::uint32_t>(size >> 32));
    }
    header.insert(header.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(nameSize));
    appendHeader(out, header);
    if (!directory)
        out.insert(out.end(), data.begin(), data.end());
}

// Folder names compare as media names do: ASCII case ignored.
std::string toFolderKey(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::vector<std::uint8_t> writeRar(const std::vector<RarWriteEntry>& entries, const Rar20PackOptions* pack);

}  // namespace

std::vector<std::uint8_t> writeStoredRar(const std::vector<RarWriteEntry>& entries)
{
    return writeRar(entries, nullptr);
}

std::vector<std::uint8_t> writePackedRar(const std::vector<RarWriteEntry>& entries, const Rar20PackOptions& options)
{
    return writeRar(entries, &options);
}

namespace {

std::vector<std::uint8_t> writeRar(const std::vector<RarWriteEntry>& entries, const Rar20PackOptions* pack)
{
    std::vector<std::uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

    std::vector<std::uint8_t> mainHeader = {0x73};
    put16(mainHeader, 0);     // flags
    put16(mainHeader, 13);    // header size
    put16(mainHeader, 0);     // reserved
    put32(mainHeader, 0);
    appendHeader(out, mainHeader);

    std::set<std::string> folders;  // top-level folders that have their directory entry
    // Folders are gathered before any entry is written, so one listed after its files still
    // prevents a second entry.
    for (const RarWriteEntry& entry : entries)
        if (entry.directory && archiveName(entry.name).find('\\') == std::string::npos)
            folders.insert(toFolderKey(archiveName(entry.name)));
    std::set<std::string> written;
    for (const RarWriteEntry& entry : entries) {
        std::string name = archiveName(entry.name);
        std::size_t slash = name.find('\\');
        if (slash != std::string::npos) {
            std::string top = name.substr(0, slash);
            // The insert succeeds once per folder, so Music\a and music\b share one entry spelt
            // Music. Models\sub\m.bsm adds Models, but nothing for the inner folder.
            if (!folders.count(toFolderKey(top)) && written.insert(toFolderKey(top)).second)
                appendEntry(out, top, {}, true, nullptr);
        }
        appendEntry(out, name, entry.bytes, entry.directory, pack);
    }

    std::vector<std::uint8_t> endBlock = {0x7B};
    put16(endBlock, 0x4000);
    put16(endBlock, 7);
    appendHeader(out, endBlock);
    return out;
}

}  // namespace
}  // namespace velmora::media
