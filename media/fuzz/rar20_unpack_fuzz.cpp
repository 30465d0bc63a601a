// The RAR 2.0 and 1.5 decoders on raw streams. Header: 3 bytes of unpacked size (up to 1 MB),
// 1 byte choosing the dictionary size and the input kind. Raw kind: the rest is the packed
// stream for the RAR 1.5 (bit 0x40) or 2.0 decoder.
// Packed kind: the rest is packed by our packer (audio or LZ blocks, small tables), one byte of
// the result is flipped, and the decoder must either reproduce the input or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/rar15_unpack.h"
#include "media/rar20_pack.h"
#include "media/rar20_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::media;
    if (size < 4)
        return 0;
    std::size_t unpacked = data[0] | (data[1] << 8) | (static_cast<std::size_t>(data[2] & 0x0F) << 16);
    std::uint32_t dictionary = (64u * 1024u) << (data[3] % 5);
    std::span<const std::uint8_t> rest(data + 4, size - 4);
    std::vector<std::uint8_t> out;
    std::string error;
    if (data[3] & 0x80) {
        Rar20PackOptions options;
        options.dictionarySize = dictionary;
        options.audioChannels = (data[3] >> 3) & 7;
        options.alternateModes = (data[3] & 0x40) != 0;
        options.blockSize = 64 + data[1] * 8u;
        std::vector<std::uint8_t> packed = packRar20(rest, options);
        bool intact = data[2] < 0x10;
        if (!intact)
            packed[unpacked % packed.size()] ^= static_cast<std::uint8_t>(data[2]);
        bool ok = unpackRar20(packed, rest.size(), dictionary, out, error);
        if (intact && (!ok || out.size() != rest.size() || !std::equal(out.begin(), out.end(), rest.begin())))
            __builtin_trap();
        if (ok && out.size() != rest.size())
            __builtin_trap();
        return 0;
    }
    auto unpack = (data[3] & 0x40) ? unpackRar15 : unpackRar20;
    bool ok = unpack(rest, unpacked, dictionary, out, error);
    if (ok ? out.size() != unpacked : (!out.empty() || error.empty()))
        __builtin_trap();
    return 0;
}
