// Reader of RAR archives in the block format of versions 1.5 to 4.x, held whole in memory:
// lists entries and extracts one named entry (stored, or packed with the RAR 2.0 method).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::media {

struct RarEntry {
    std::string name;              // as stored; UTF-8 when the header carries a Unicode name
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedSize = 0;
    std::uint64_t dataOffset = 0;  // first byte of the packed data within the archive
    std::uint32_t crc = 0;         // CRC-32 of the unpacked bytes
    std::uint32_t attributes = 0;
    std::uint32_t dictionarySize = 0;  // bytes, from the file flags
    std::uint16_t flags = 0;
    std::uint8_t hostOs = 0;
    std::uint8_t unpackVersion = 0;
    std::uint8_t method = 0;       // 0x30 stored, 0x31..0x35 packed
    bool directory = false;
    bool encrypted = false;
    bool solid = false;
    bool split = false;            // continued from or into another volume
};

enum class RarStatus {
    Ok,
    NotFound,             // no entry of that name
    Malformed,            // not a RAR archive, a header that does not fit, a broken header CRC
    Truncated,            // a header or the data runs past the end of the bytes
    Unsupported,          // unpack version, method, solid, split or encrypted entry
    CrcMismatch,          // unpacked bytes do not match the header's CRC-32
    BadData,              // the packed stream is corrupt or ends early
};

struct RarScan {
    std::vector<RarEntry> entries;
    RarStatus status = RarStatus::Ok;  // Ok when the scan reached the end block or the last byte
    std::string error;                 // why the scan stopped early
};

struct RarExtractResult {
    RarStatus status = RarStatus::NotFound;
    std::string error;                 // empty when status is Ok
    std::vector<std::uint8_t> bytes;
};

// Media names compare without regard to ASCII case, with "/" equal to "\".
bool mediaNameEquals(std::string_view a, std::string_view b);

// Every entry header up to the end block or the first header that does not fit.
RarScan listRar(std::span<const std::uint8_t> archive);

// The first entry whose whole name matches; its bytes are checked against the header's CRC-32.
RarExtractResult extractRar(std::span<const std::uint8_t> archive, std::string_view name);

// Whether extractRar would give bytes for that name: the first entry of the name, its header,
// and its data against the CRC-32 (stored data checked in place, packed data unpacked).
bool rarHolds(std::span<const std::uint8_t> archive, std::string_view name);

// Unpacks one entry already found by listRar.
RarExtractResult extractRarEntry(std::span<const std::uint8_t> archive, const RarEntry& entry);

const char* rarStatusName(RarStatus status);

}  // namespace velmora::media
