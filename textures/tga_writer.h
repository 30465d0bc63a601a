// TGA encoder for generated images: uncompressed true colour, 24 or 32 bits, rows bottom-up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::textures {

// pixels: width * height * components bytes (components 3 = RGB, 4 = RGBA), row 0 = bottom row,
// written as the file's first row. Returns no bytes when the sizes do not fit the format
// (width or height 0 or above 65535, components not 3 or 4, pixel count not matching).
std::vector<std::uint8_t> encodeTga(int width, int height, int components, std::span<const std::uint8_t> pixels);

}  // namespace velmora::textures
