// Whole RAR archives: list every entry, extract each one, and look one name up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/rar_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> archive(data, size);
    velmora::media::RarScan scan = velmora::media::listRar(archive);
    for (const velmora::media::RarEntry& entry : scan.entries) {
        velmora::media::RarExtractResult result = velmora::media::extractRarEntry(archive, entry);
        if (result.status == velmora::media::RarStatus::Ok && result.bytes.size() != entry.unpackedSize)
            __builtin_trap();
    }
    velmora::media::extractRar(archive, "jpg/test.jpg");
    return 0;
}
