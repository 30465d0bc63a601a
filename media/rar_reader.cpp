// RAR block reader: marker, main header, file headers and the blocks in between, each checked
// against the bytes that are there before it is used.
#include "media/rar_reader.h"

#include <cstring>

#include "media/rar15_unpack.h"
#include "media/rar20_unpack.h"
#include "media/rar_bits.h"
#include "media/rar_crc.h"

namespace velmora::media {
namespace {

// Walks an in-memory archive block by block and turns file headers into RarEntry records, which
// are then listed, looked up by name or unpacked. scanBlocks drives this: parseFileHeader fills an
// entry, the entry joins scan.entries, and a visitor decides whether to go on. listRar lets the
// walk run to its end, while rarHolds and extractRar stop at the first matching name. Extraction
// runs checkEntryHeader, then copies or unpacks the data, then compares the CRC-32. No state
// outlives a call, and failures travel as a RarStatus with a text.
constexpr std::uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kMarker5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

constexpr std::uint8_t kMainHead = 0x73;
constexpr std::uint8_t kFileHead = 0x74;
constexpr std::uint8_t kNewSubHead = 0x7A;
constexpr std::uint8_t kEndHead = 0x7B;

// In blocks other than file and sub-block headers, this flag means a 32-bit size of trailing data
// sits at offset 7, right after the common head.
constexpr std::uint16_t kLongBlock = 0x8000;
constexpr std::uint16_t kMainPassword = 0x0080;  // headers are encrypted
constexpr std::uint16_t kFileSplitBefore = 0x0001;
constexpr std::uint16_t kFileSplitAfter = 0x0002;
constexpr std::uint16_t kFilePassword = 0x0004;
constexpr std::uint16_t kFileComment = 0x0008;
constexpr std::uint16_t kFileSolid = 0x0010;
// Bits 5 to 7 do two jobs: values 0 to 6 choose the dictionary size, and all three bits set mark a
// directory.
constexpr std::uint16_t kFileDictMask = 0x00E0;
constexpr std::uint16_t kFileLarge = 0x0100;
constexpr std::uint16_t kFileUnicode = 0x0200;

constexpr std::size_t kFileHeadFixed = 32;  // 7-byte block head + 25 bytes of fields

// Reads little-endian, so bytes 34 12 give 0x1234. There is no bounds check here: callers compare
// the header size first.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; a promoted int could have the top byte
    // shifted into its sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Handles values up to 0xFFFF, which is as much as decodeUnicodeName can build. For example,
// 0x0410 takes the two-byte branch: 0xC0 | 0x10 and 0x80 | 0x10 give D0 90.
void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Unicode name that follows the 8-bit name and its zero byte: a high byte shared by the
// name, then two-bit opcodes saying how each character is built (from one byte, one byte with
// the high byte, two bytes, or a run copied from the 8-bit name).
std::string decodeUnicodeName(const std::uint8_t* name, std::size_t nameSize, const std::uint8_t* enc,
                              std::size_t encSize)
{
    std::string out;
    // encPos walks the encoded bytes; decPos counts characters produced and is also the index into
    // the 8-bit name. Every opcode must therefore advance decPos, or a later run would copy from
    // the wrong place.
    std::size_t encPos = 0, decPos = 0;
    const std::size_t maxChars = 1024;
    std::uint8_t high = encPos < encSize ? enc[encPos++] : 0;
    std::uint8_t flags = 0;
    int flagBits = 0;
    while (encPos < encSize && decPos < maxChars) {
        // One flag byte serves four opcodes, taken from the top two bits down. 0x40 is 01 00 00
        // 00: one character with the shared high byte, then three plain ones. Since this read may
        // use up the last byte, each case checks encPos again before reading and returns what it
        // has so far.
        if (flagBits == 0) {
            flags = enc[encPos++];
            flagBits = 8;
        }
        switch (flags >> 6) {
        case 0:
            if (encPos >= encSize)
                return out;
            appendUtf8(out, enc[encPos++]);
            ++decPos;
            break;
        case 1:
            if (encPos >= encSize)
                return out;
            appendUtf8(out, enc[encPos++] + (static_cast<std::uint32_t>(high) << 8));
            ++decPos;
            break;
        case 2:
            if (encPos + 1 >= encSize)
                return out;
            appendUtf8(out, enc[encPos] + (static_cast<std::uint32_t>(enc[encPos + 1]) << 8));
            encPos += 2;
            ++decPos;
            break;
        default: {
            if (encPos >= encSize)
                return out;
            int length = enc[encPos++];
            // The top bit picks a run with a correction byte, and the low seven bits hold the
            // length less 2. So 0x81 means three characters shifted by the correction, and 0x01
            // means three copied unchanged.
            if (length & 0x80) {
                if (encPos >= encSize)
                    return out;
                std::uint8_t correction = enc[encPos++];
                // The sum is cut to eight bits before the high byte is added, so a carry cannot
                // leak into it: name byte 0xF8 with correction 0x10 gives 0x08, and with high byte
                // 0x04 the character is 0x0408. The run ends early where the 8-bit name does.
                for (length = (length & 0x7F) + 2; length > 0 && decPos < nameSize; --length, ++decPos)
                    appendUtf8(out, ((name[decPos] + correction) & 0xFF) + (static_cast<std::uint32_t>(high) << 8));
            } else {
                for (length += 2; length > 0 && decPos < nameSize; --length, ++decPos)
                    appendUtf8(out, name[decPos]);
            }
            break;
        }
        }
        // Moves the next opcode to the top two bits, where the switch looks for it.
        flags = static_cast<std::uint8_t>(flags << 2);
        flagBits -= 2;
    }
    return out;
}

std::uint32_t dictionaryOf(std::uint16_t flags)
{
    // The size doubles with each code: 0 gives 64 KiB, 4 gives 1 MiB and 6 gives 4 MiB. Code 7
    // marks a directory, which has no dictionary, hence 0.
    std::uint32_t code = (flags & kFileDictMask) >> 5;
    return code == 7 ? 0 : (64u * 1024u) << std::min<std::uint32_t>(code, 6);
}

// Fills entry from the header bytes alone; the caller has made sure that headSize bytes are
// present and at least 7, so the flags can be read before the size test. On false, entry may be
// partly filled and must be dropped. The header CRC is left to the caller.
bool parseFileHeader(const std::uint8_t* head, std::size_t headSize, std::size_t dataOffset, RarEntry& entry,
                     std::string& error)
{
    std::uint16_t flags = get16(head + 3);
    if (headSize < kFileHeadFixed) {
        error = "file header too short";
        return false;
    }
    entry.flags = flags;
    entry.packedSize = get32(head + 7);
    entry.unpackedSize = get32(head + 11);
    entry.hostOs = head[15];
    entry.crc = get32(head + 16);
    entry.unpackVersion = head[24];
    entry.method = head[25];
    std::size_t nameSize = get16(head + 26);
    entry.attributes = get32(head + 28);
    std::size_t namePos = kFileHeadFixed;
    // The high halves of both sizes come between the fixed fields and the name, so the name starts
    // at 40 instead of 32.
    if (flags & kFileLarge) {
        if (headSize < namePos + 8) {
            error = "file header too short for 64-bit sizes";
            return false;
        }
        entry.packedSize |= static_cast<std::uint64_t>(get32(head + 32)) << 32;
        entry.unpackedSize |= static_cast<std::uint64_t>(get32(head + 36)) << 32;
        namePos += 8;
    }
    // The subtraction cannot wrap, because headSize has been shown to be at least namePos on both
    // paths above.
    if (nameSize > headSize - namePos) {
        error = "file name runs past its header";
        return false;
    }
    const std::uint8_t* name = head + namePos;
    // The zero byte parts the 8-bit name from its encoded form. With nameSize 12 and the zero at
    // index 5, plain is 5 and the 6 bytes from index 6 on are decoded.
    const void* zero = (flags & kFileUnicode) ? std::memchr(name, 0, nameSize) : nullptr;
    if (zero) {
        std::size_t plain = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - name);
        entry.name = decodeUnicodeName(name, plain, name + plain + 1, nameSize - plain - 1);
    } else {
        // Without a zero byte a Unicode name is stored as UTF-8; otherwise it is the 8-bit name.
        entry.name.assign(reinterpret_cast<const char*>(name), nameSize);
    }
    entry.dataOffset = dataOffset;
    entry.directory = (flags & kFileDictMask) == kFileDictMask;
    entry.dictionarySize = dictionaryOf(flags);
    entry.encrypted = (flags & kFilePassword) != 0;
    entry.solid = (flags & kFileSolid) != 0;
    entry.split = (flags & (kFileSplitBefore | kFileSplitAfter)) != 0;
    return true;
}

// Walks the blocks; visit(entry) returns true to stop early.
template <typename Visit>
void scanBlocks(std::span<const std::uint8_t> archive, RarScan& scan, Visit&& visit)
{
    // Records why the walk ended early. Returns that skip it leave scan.status at its default Ok,
    // which is how a normal end is reported.
    auto stop = [&scan](RarStatus status, std::string text) {
        scan.status = status;
        scan.error = std::move(text);
    };
    const std::uint8_t* base = archive.data();
    const std::size_t size = archive.size();
    // This test has to come before the next one: the two markers differ in their seventh byte, so
    // a RAR 5 archive would otherwise be reported as having no marker.
    if (size >= sizeof(kMarker5) && std::memcmp(base, kMarker5, sizeof(kMarker5)) == 0)
        return stop(RarStatus::Unsupported, "RAR 5 archives are not supported");
    if (size < sizeof(kMarker) || std::memcmp(base, kMarker, sizeof(kMarker)) != 0)
        return stop(RarStatus::Malformed, "no RAR marker block");
    std::size_t pos = sizeof(kMarker);
    bool sawMain = false;
    while (pos < size) {
        if (size - pos < 7)
            return stop(RarStatus::Truncated, "block header cut off at offset " + std::to_string(pos));
        const std::uint8_t* head = base + pos;
        std::uint8_t type = head[2];
        std::uint16_t flags = get16(head + 3);
        std::size_t headSize = get16(head + 5);
        // A size below the 7-byte common head would put later reads outside the block, and a size
        // of 0 could leave pos standing still for ever.
        if (headSize < 7)
            return stop(RarStatus::Malformed, "block header size below 7 at offset " + std::to_string(pos));
        if (headSize > size - pos)
            return stop(RarStatus::Truncated, "block header runs past the end at offset " + std::to_string(pos));
        std::uint64_t dataSize = 0;
        // Sub-blocks share the layout of file headers, so they are parsed and checked the same way
        // to find their data size, but they are not added to the entries.
        if (type == kFileHead || type == kNewSubHead) {
            RarEntry entry;
            std::string error;
            if (!parseFileHeader(head, headSize, pos + headSize, entry, error))
                return stop(RarStatus::Malformed, error + " at offset " + std::to_string(pos));
            // The stored CRC fills the first two bytes, so the sum starts at the type byte and
            // keeps its low 16 bits. Headers with the comment flag skip this test.
            if (!(flags & kFileComment) &&
                (crc32Of(head + 2, headSize - 2) & 0xFFFF) != get16(head))
                return stop(RarStatus::Malformed, "header CRC mismatch at offset " + std::to_string(pos));
            dataSize = entry.packedSize;
            // Compares with what is left rather than adding to pos, since a 64-bit packed size
            // could overflow the sum. headSize is already known to fit, so the right side cannot
            // wrap.
            if (dataSize > size - pos - headSize)
                return stop(RarStatus::Truncated, "data of " + entry.name + " runs past the end");
            if (type == kFileHead) {
                if (!sawMain)
                    return stop(RarStatus::Malformed, "file header before the main header");
                // The entry is stored before the visit, so the visitor gets a reference into
                // scan.entries, which stays valid after the walk if the visitor stops it there.
                scan.entries.push_back(std::move(entry));
                if (visit(scan.entries.back()))
                    return;
            }
        } else {
            if (type == kMainHead) {
                // The walk cannot go on past this point, as the headers that follow are not
                // readable as plain bytes.
                if (flags & kMainPassword)
                    return stop(RarStatus::Unsupported, "archive headers are encrypted");
                sawMain = true;
            } else if (type == kEndHead) {
                // Bytes after the end block are ignored, and the status stays Ok.
                return;
            }
            if (flags & kLongBlock) {
                if (headSize < 11)
                    return stop(RarStatus::Malformed, "block too short for its data size at offset " + std::to_string(pos));
                dataSize = get32(head + 7);
            }
            if (dataSize > size - pos - headSize)
                return stop(RarStatus::Truncated, "block data runs past the end at offset " + std::to_string(pos));
        }
        // Moves on by at least 7 and at most to size, given the checks above, so the loop ends and
        // pos stays in range.
        pos += headSize + static_cast<std::size_t>(dataSize);
    }
}

RarExtractResult failure(RarStatus status, std::string text)
{
    RarExtractResult result;
    result.status = status;
    result.error = std::move(text);
    return result;
}

}  // namespace

// Works byte by byte, so "Media\A.TXT" equals "media/a.txt", while bytes outside ASCII must match
// exactly.
bool mediaNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x == '\\')
            x = '/';
        if (y == '\\')
            y = '/';
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

RarScan listRar(std::span<const std::uint8_t> archive)
{
    RarScan scan;
    // The visitor declines to stop, so entries found before a damaged block are kept along with
    // the error status.
    scanBlocks(archive, scan, [](const RarEntry&) { return false; });
    return scan;
}

namespace {

// The checks of an entry's header that come before its data is touched.
RarExtractResult checkEntryHeader(std::span<const std::uint8_t> archive, const RarEntry& entry)
{
    const std::string& name = entry.name;
    if (entry.directory)
        return failure(RarStatus::NotFound, name + " is a directory");
    if (entry.encrypted)
        return failure(RarStatus::Unsupported, name + " is encrypted");
    if (entry.split)
        return failure(RarStatus::Unsupported, name + " is split across volumes");
    if (entry.unpackVersion < 13 || entry.unpackVersion > 20)
        return failure(RarStatus::Unsupported,
                       name + ": unsupported unpack version " + std::to_string(entry.unpackVersion));
    if (entry.unpackedSize > 0xFFFFFFFFull)
        return failure(RarStatus::Unsupported, name + " is larger than 4 GB");
    // The entry is passed in by the caller, so its range is tested against this archive before
    // subspan relies on it. Testing the offset first keeps the subtraction from wrapping.
    if (entry.dataOffset > archive.size() || entry.packedSize > archive.size() - entry.dataOffset)
        return failure(RarStatus::Truncated, name + ": data runs past the end");
    // Packed entries need version 15 or 20 exactly and must not be solid, since each is unpacked
    // on its own. Stored entries pass with any version from 13 to 20, solid or not.
    if (entry.method >= 0x31 && entry.method <= 0x35) {
        if (entry.unpackVersion != 15 && entry.unpackVersion != 20)
            return failure(RarStatus::Unsupported,
                           name + ": unsupported unpack version " + std::to_string(entry.unpackVersion));
        if (entry.solid)
            return failure(RarStatus::Unsupported, name + " is a solid entry");
    } else if (entry.method != 0x30) {
        return failure(RarStatus::Unsupported, name + ": unknown method 0x" + [&] {
            const char* hex = "0123456789abcdef";
            // The braces matter: they list two characters, while parentheses would choose the
            // count-and-character constructor.
            return std::string{hex[entry.method >> 4], hex[entry.method & 15]};
        }());
    }
    RarExtractResult ok;
    ok.status = RarStatus::Ok;
    return ok;
}

}  // namespace

bool rarHolds(std::span<const std::uint8_t> archive, std::string_view name)
{
    bool held = false;
    RarScan scan;
    scanBlocks(archive, scan, [&](const RarEntry& entry) {
        if (!mediaNameEquals(entry.name, name))
            return false;
        if (entry.unpackedSize == 0 || checkEntryHeader(archive, entry).status != RarStatus::Ok)
            return true;
        if (entry.method == 0x30) {
            // Stored: the bytes in place against the CRC, without a copy.
            held = entry.packedSize == entry.unpackedSize &&
                   crc32Of(archive.data() + entry.dataOffset, static_cast<std::size_t>(entry.packedSize)) == entry.crc;
        } else {
            held = extractRarEntry(archive, entry).status == RarStatus::Ok;
        }
        return true;
    });
    return held;
}

RarExtractResult extractRarEntry(std::span<const std::uint8_t> archive, const RarEntry& entry)
{
    const std::string& name = entry.name;
    if (RarExtractResult header = checkEntryHeader(archive, entry); header.status != RarStatus::Ok)
        return header;
    std::span<const std::uint8_t> packed = archive.subspan(static_cast<std::size_t>(entry.dataOffset),
                                                           static_cast<std::size_t>(entry.packedSize));
    RarExtractResult result;
    if (entry.method == 0x30) {
        if (entry.packedSize != entry.unpackedSize)
            return failure(RarStatus::Malformed, name + ": stored entry with packed size " +
                                                     std::to_string(entry.packedSize) + " and unpacked size " +
                                                     std::to_string(entry.unpackedSize));
        result.bytes.assign(packed.begin(), packed.end());
    } else {
        // One of the packed methods, its version checked with the header.
        if (!plausibleUnpackedSize(entry.unpackedSize, entry.packedSize))
            return failure(RarStatus::Malformed, name + ": unpacked size " + std::to_string(entry.unpackedSize) +
                                                     " impossible for " + std::to_string(entry.packedSize) +
                                                     " packed bytes");
        std::string error;
        // Anything other than 15 must be 20 here, as checkEntryHeader has turned the other
        // versions away for packed methods.
        auto unpack = entry.unpackVersion == 15 ? unpackRar15 : unpackRar20;
        if (!unpack(packed, static_cast<std::size_t>(entry.unpackedSize), entry.dictionarySize, result.bytes, error))
            return failure(RarStatus::BadData, name + ": " + error);
    }
    // Covers stored and unpacked entries alike. On a mismatch, failure builds a new result, so the
    // bytes that failed are not handed out. For an empty entry the computed CRC is 0.
    if (crc32Of(result.bytes.data(), result.bytes.size()) != entry.crc)
        return failure(RarStatus::CrcMismatch, name + ": unpacked bytes fail the CRC-32 check");
    result.status = RarStatus::Ok;
    return result;
}

RarExtractResult extractRar(std::span<const std::uint8_t> archive, std::string_view name)
{
    RarScan scan;
    // Points into scan.entries, so scan must outlive it, and nothing may be appended once it is
    // set; returning true from the visitor ends the walk at that point.
    const RarEntry* match = nullptr;
    scanBlocks(archive, scan, [&](const RarEntry& entry) {
        if (!mediaNameEquals(entry.name, name))
            return false;
        match = &entry;
        return true;
    });
    if (match)
        return extractRarEntry(archive, *match);
    // With no match, a scan that broke off reports its own reason, because the name might have
    // come later. NotFound is kept for a walk that ended normally.
    if (scan.status != RarStatus::Ok)
        return failure(scan.status, scan.error);
    return failure(RarStatus::NotFound, "no entry named " + std::string(name));
}

const char* rarStatusName(RarStatus status)
{
    // Without a default case, compilers can warn when a new status has no text; a value outside
    // the enum falls through to "unknown".
    switch (status) {
    case RarStatus::Ok: return "ok";
    case RarStatus::NotFound: return "not found";
    case RarStatus::Malformed: return "malformed archive";
    case RarStatus::Truncated: return "truncated archive";
    case RarStatus::Unsupported: return "unsupported";
    case RarStatus::CrcMismatch: return "CRC mismatch";
    case RarStatus::BadData: return "corrupt packed data";
    }
    return "unknown";
}

}  // namespace velmora::media
