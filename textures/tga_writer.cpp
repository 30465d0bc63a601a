// Uncompressed true-colour TGA encoding of generated images.
#include "textures/tga_writer.h"

namespace velmora::textures {

// Checks the sizes, puts an 18-byte header in front and copies the texels in the order given,
// swapping red and blue because TGA stores blue first. An empty vector is the only sign of
// rejected input.
std::vector<std::uint8_t> encodeTga(int width, int height, int components, std::span<const std::uint8_t> pixels)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || (components != 3 && components != 4))
        return {};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() != count * static_cast<std::size_t>(components))
        return {};
    // The vector starts zero-filled, so header bytes not set below stay 0: no image ID, no colour
    // map, origin 0, 0.
    std::vector<std::uint8_t> out(18 + pixels.size());
    out[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first: width 300 becomes 44, then 1 (1 * 256 + 44).
    out[12] = static_cast<std::uint8_t>(width & 0xFF);
    out[13] = static_cast<std::uint8_t>(width >> 8);
    out[14] = static_cast<std::uint8_t>(height & 0xFF);
    out[15] = static_cast<std::uint8_t>(height >> 8);
    out[16] = static_cast<std::uint8_t>(components * 8);
    out[17] = components == 4 ? 8 : 0;  // alpha bits; origin bottom left
    std::uint8_t* dst = out.data() + 18;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + i * components;
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
        if (components == 4)
            dst[3] = p[3];
        dst += components;
    }
    return out;
}

}  // namespace velmora::textures
