// Helpers for the media tests: the shared test archives, reading and writing files, hand-built
// RAR blocks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::media::test {

using Bytes = std::vector<std::uint8_t>;

// An unset variable gives an empty path, which haveTestdata() tests first so that no relative path
// is tried by mistake.
inline std::filesystem::path testdataDir()
{
    const char* dir = std::getenv("VELMORA_TESTDATA");
    return dir ? std::filesystem::path(dir) / "rar" : std::filesystem::path();
}

// One archive stands for the whole set; the others are not checked here.
inline bool haveTestdata() { return !testdataDir().empty() && std::filesystem::exists(testdataDir() / "rar20-normal.rar"); }

// A file that cannot be opened yields an empty vector, not an error, so callers notice it only by
// the contents.
inline Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes to path, creating its folders.
inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, as RAR stores its numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
inline void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

inline void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline std::uint32_t crcOf(const Bytes& b) { return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// A block: body starts with the type byte; the header CRC and size are filled in.
inline Bytes block(std::uint8_t type, std::uint16_t flags, const Bytes& fields, const Bytes& data = {})
{
    Bytes body = {type};
    put16(body, flags);
    // The size counts the 7-byte head (CRC 2, type 1, flags 2, size 2) and the fields, but not the
    // data after them.
    put16(body, static_cast<std::uint32_t>(7 + fields.size()));
    body.insert(body.end(), fields.begin(), fields.end());
    Bytes out;
    // The CRC runs from the type byte to the end of the fields and keeps its low 16 bits. Data is
    // left out, so damaged data does not spoil the header check.
    put16(out, crcOf(body) & 0xFFFF);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The seven marker bytes and a main header with no flags set, 13 bytes long; file blocks can
// follow directly.
inline Bytes markerAndMain()
{
    Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes main = block(0x73, 0, {0, 0, 0, 0, 0, 0});
    out.insert(out.end(), main.begin(), main.end());
    return out;
}

struct FileHeader {
    std::string name;
    Bytes data;                       // packed bytes
    // All ones stands for "not given", so a test can still ask for any realistic size, 0 included.
    std::uint64_t unpackedSize = ~0ull;  // default: data size
    std::uint32_t crc = 0;            // default: CRC of data
    // A separate flag is needed because 0 is itself a possible CRC.
    bool crcGiven = false;
    std::uint16_t flags = 0x8000;
    std::uint8_t version = 20;
    std::uint8_t method = 0x30;
    bool large = false;
};

inline Bytes fileBlock(const FileHeader& h)
{
    std::uint64_t packed = h.data.size();
    std::uint64_t unpacked = h.unpackedSize == ~0ull ? packed : h.unpackedSize;
    Bytes f;
    put32(f, static_cast<std::uint32_t>(packed));
    put32(f, static_cast<std::uint32_t>(unpacked));
    f.push_back(2);
    put32(f, h.crcGiven ? h.crc : crcOf(h.data));
    put32(f, 0x5C210000);
    f.push_back(h.version);
    f.push_back(h.method);
    put16(f, static_cast<std::uint32_t>(h.name.size()));
    put32(f, 0x20);
    // The high halves sit between the fixed fields and the name. The 0x100 flag set below
    // announces them, so the two have to stay tied to the same condition.
    if (h.large) {
        put32(f, static_cast<std::uint32_t>(packed >> 32));
        put32(f, static_cast<std::uint32_t>(unpacked >> 32));
    }
    f.insert(f.end(), h.name.begin(), h.name.end());
    return block(0x74, static_cast<std::uint16_t>(h.flags | (h.large ? 0x100 : 0)), f, h.data);
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace velmora::media::test
