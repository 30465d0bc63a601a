// PNG files through libpng: writing the screenshot of the last frame, reading the preview
// picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::platform {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGB, top row first
};

// Writes an 8-bit RGB PNG; false (and the file removed) when it cannot be written.
bool writePng(const std::string& path, const RgbImage& image);

// Decodes PNG bytes into RGB (alpha dropped, palettes and grey expanded); an empty image when
// the bytes are not a PNG libpng can read.
RgbImage decodePng(std::span<const std::uint8_t> bytes);

// Reads the colour buffer last presented (width x height at the lower-left corner).
RgbImage readFrontBuffer(int width, int height);

// readFrontBuffer + writePng; logs nothing, tells on standard error when it fails.
bool saveScreenshot(const std::string& path, int width, int height);

}  // namespace velmora::platform
