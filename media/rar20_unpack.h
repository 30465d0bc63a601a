// Decoder of the RAR 2.0 compression method (LZ77 + Huffman with an audio delta mode).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::media {

// Unpacks a non-solid entry into out (resized to unpackedSize). Matches may reach back at most
// dictionarySize bytes. Returns false with a reason on a corrupt stream or one that ends early;
// never reads past packed nor writes past unpackedSize.
bool unpackRar20(std::span<const std::uint8_t> packed, std::size_t unpackedSize,
                 std::uint32_t dictionarySize, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace velmora::media
