// Whole RAR archives: list every entry, extract each one, and look one name up. Each input is
// tried as it is and once more with every block header's CRC made to fit, so that mutations
// reach the header fields behind the CRC check.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/rar_reader.h"

namespace {

std::uint32_t get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

std::vector<std::uint8_t> withFixedHeaderCrcs(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out(data, data + size);
    std::size_t pos = 7;
    while (pos + 7 <= size) {
        std::uint8_t* head = out.data() + pos;
        std::size_t headSize = get16(head + 5);
        if (headSize < 7 || headSize > size - pos)
            break;
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, head + 2, static_cast<uInt>(headSize - 2)));
        head[0] = crc & 0xFF;
        head[1] = (crc >> 8) & 0xFF;
        std::uint64_t dataSize = 0;
        if ((head[2] == 0x74 || head[2] == 0x7A || (get16(head + 3) & 0x8000)) && headSize >= 11)
            dataSize = get32(head + 7);
        if (dataSize > size - pos - headSize)
            break;
        pos += headSize + static_cast<std::size_t>(dataSize);
    }
    return out;
}

void exercise(std::span<const std::uint8_t> archive)
{
    velmora::media::RarScan scan = velmora::media::listRar(archive);
    for (const velmora::media::RarEntry& entry : scan.entries) {
        velmora::media::RarExtractResult result = velmora::media::extractRarEntry(archive, entry);
        if (result.status == velmora::media::RarStatus::Ok && result.bytes.size() != entry.unpackedSize)
            __builtin_trap();
        if (result.status != velmora::media::RarStatus::Ok && !result.bytes.empty())
            __builtin_trap();
    }
    velmora::media::extractRar(archive, "jpg/test.jpg");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    exercise({data, size});
    std::vector<std::uint8_t> fixed = withFixedHeaderCrcs(data, size);
    exercise(fixed);
    return 0;
}
