// The CRC-32 of RAR headers (low 16 bits) and file data, shared by the reader and the writer.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velmora::media {

// zlib takes a uInt length: larger inputs go through in 1 GiB pieces.
inline std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace velmora::media
