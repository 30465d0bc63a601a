// JPEG re-encoding of generated textures with libjpeg: the TGA's pixels, in its row order.
#include "authoring/art/jpeg_texture.h"

#include "authoring/art/art_canvas.h"

namespace velmora::authoring {

std::vector<std::uint8_t> tgaToJpeg(std::span<const std::uint8_t> tga, int quality)
{
    if (tga.size() < 18 || tga[1] != 0 || tga[2] != 2 || tga[16] != 24)
        return {};
    const int w = tga[12] | (tga[13] << 8), h = tga[14] | (tga[15] << 8);
    const std::size_t offset = 18u + tga[0];
    if (w == 0 || h == 0 || tga.size() < offset + std::size_t(w) * std::size_t(h) * 3)
        return {};

    // Both loaders keep the file's row order: JPEG scanline y is TGA file row y; BGR becomes RGB.
    const std::uint8_t* src = tga.data() + offset;
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i + 0] = src[i + 2];
        rgb[i + 1] = src[i + 1];
        rgb[i + 2] = src[i + 0];
    }
    return art::encodeJpeg(w, h, rgb.data(), quality);
}

}  // namespace velmora::authoring
