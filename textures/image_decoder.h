// Image decoding: TGA (own decoder), JPEG (libjpeg-turbo from memory), BMP (SDL's reader from
// memory) into plain pixel arrays. No GL, no temporary files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::textures {

// Rows one after the other, no padding, channels R, G, B (, A). Row order is the file's:
// TGA and BMP start with the bottom row, JPEG with the top row.
struct DecodedImage {
    int components = 0;  // 3 or 4
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
    // Levels 1.. of the mip chain one after the other, when made ahead (buildMipLevels);
    // empty otherwise, and the upload makes them.
    std::vector<std::uint8_t> levels;
};

// Source -1 selects the media store; any other value is a "CustomData" resource id.
inline constexpr int kMediaSource = -1;

// The bytes of an image: the media store's file for kMediaSource, else the resource. Empty on a miss.
std::vector<std::uint8_t> fetchImageBytes(const std::string& name, int source);

// Decoders over bytes in memory; nothing on failure, with the reason in why when given. They
// never read past `bytes`.
std::optional<DecodedImage> decodeTga(std::span<const std::uint8_t> bytes, std::string* why = nullptr);
std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, std::string* why = nullptr);
// A BMP of plain, run-length or bit-field rows, converted to 24-bit, bottom row first,
// components 3. Other compression methods are refused.
std::optional<DecodedImage> decodeBmp(std::span<const std::uint8_t> bytes, std::string* why = nullptr);

std::optional<DecodedImage> loadTgaImage(const std::string& name, int source);
std::optional<DecodedImage> loadJpegImage(const std::string& name, int source);
std::optional<DecodedImage> loadBmpImage(const std::string& name);

}  // namespace velmora::textures
