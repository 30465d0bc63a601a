// Re-encodes an opaque generated texture (24-bit TGA) as JPEG to keep the archives small.
// Scanlines are written in the TGA's row order, so row 0 of the JPEG is texture row 0 (v = 0),
// which is how the texture loader takes both formats.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::authoring {

// No bytes when the input is not an uncompressed 24-bit TGA.
std::vector<std::uint8_t> tgaToJpeg(std::span<const std::uint8_t> tga, int quality);

}  // namespace velmora::authoring
