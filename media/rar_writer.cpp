#include "media/rar_writer.h"

#include <zlib.h>

namespace velmora::media {
namespace {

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

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

// Appends a header whose CRC field is the low 16 bits of the CRC-32 of the rest of it.
void appendHeader(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body)
{
    std::uint32_t crc = crc32Of(body.data(), body.size()) & 0xFFFF;
    put16(out, crc);
    out.insert(out.end(), body.begin(), body.end());
}

constexpr std::uint32_t kDosTime = (((2026 - 1980) << 25) | (1 << 21) | (1 << 16));  // 2026-01-01

}  // namespace

std::vector<std::uint8_t> writeStoredRar(const std::vector<RarWriteEntry>& entries)
{
    std::vector<std::uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

    std::vector<std::uint8_t> mainHeader = {0x73};
    put16(mainHeader, 0);     // flags
    put16(mainHeader, 13);    // header size
    put16(mainHeader, 0);     // reserved
    put32(mainHeader, 0);
    appendHeader(out, mainHeader);

    for (const RarWriteEntry& entry : entries) {
        std::uint32_t flags = 0x8000 | (entry.directory ? 0xE0 : 0x00);
        std::uint32_t size = entry.directory ? 0 : static_cast<std::uint32_t>(entry.bytes.size());
        std::vector<std::uint8_t> header = {0x74};
        put16(header, flags);
        put16(header, static_cast<std::uint32_t>(32 + entry.name.size()));
        put32(header, size);                           // packed size
        put32(header, size);                           // unpacked size
        header.push_back(2);                           // host: Win32
        put32(header, entry.directory ? 0 : crc32Of(entry.bytes.data(), entry.bytes.size()));
        put32(header, kDosTime);
        header.push_back(20);                          // version needed to extract
        header.push_back(0x30);                        // method: store
        put16(header, static_cast<std::uint32_t>(entry.name.size()));
        put32(header, entry.directory ? 0x10 : 0x20);  // attributes: directory / archive
        header.insert(header.end(), entry.name.begin(), entry.name.end());
        appendHeader(out, header);
        if (!entry.directory)
            out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    }

    std::vector<std::uint8_t> endBlock = {0x7B};
    put16(endBlock, 0x4000);
    put16(endBlock, 7);
    appendHeader(out, endBlock);
    return out;
}

}  // namespace velmora::media
