// Decoder of the RAR 1.5 compression method (adaptive LZ77 with move-to-front symbol sets).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::media {

// Unpacks a non-solid entry into out (resized to unpackedSize); false with a reason on a corrupt
// stream or one that ends early. Never reads past packed nor writes past unpackedSize.
bool unpackRar15(std::span<const std::uint8_t> packed, std::size_t unpackedSize,
                 std::uint32_t dictionarySize, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace velmora::media
