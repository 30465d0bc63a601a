// Packer for the RAR 2.0 method: greedy LZ77 with the repeated-distance codes, per-block
// Huffman tables, and the audio delta mode. Used for packed archives and decoder tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::media {

struct Rar20PackOptions {
    std::uint32_t dictionarySize = 1u << 20;  // 64 KB to 1 MB: how far matches reach back
    int audioChannels = 0;                    // 0: LZ blocks; 1 to 4: audio blocks
    bool alternateModes = false;              // switch between LZ and audio blocks
    std::size_t blockSize = 1u << 16;         // input bytes per set of tables
    bool deltaTables = true;                  // code each set of tables against the last one
};

std::vector<std::uint8_t> packRar20(std::span<const std::uint8_t> data, const Rar20PackOptions& options = {});

}  // namespace velmora::media
