/*
 * Converts an uncompressed 24-bit TGA in memory to JPEG with libjpeg, one row at a time, and
 * returns an empty vector for other formats or short input.
 */
#include "content/jpeg_texture.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace velmora::content {

std::vector<std::uint8_t> tgaToJpeg(std::span<const std::uint8_t> tga, int quality)
{
    // The size test comes first so the header reads stay in range. The rest demands no colour map,
    // uncompressed true colour and 24 bits per pixel.
    if (tga.size() < 18 || tga[1] != 0 || tga[2] != 2 || tga[16] != 24)
        return {};
    const int w = tga[12] | (tga[13] << 8), h = tga[14] | (tga[15] << 8);
    // Byte 0 is the length of an optional ID field between header and pixels.
    const std::size_t offset = 18u + tga[0];
    if (w == 0 || h == 0 || tga.size() < offset + std::size_t(w) * std::size_t(h) * 3)
        return {};

    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow it; the caller frees it
    // afterwards.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space and reset the quality, so this call sits
    // between those two settings.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    while (info.next_scanline < info.image_height) {
        int y = int(info.next_scanline);
        // Both loaders keep the file's row order: JPEG scanline y is TGA file row y.
        const std::uint8_t* src = tga.data() + offset + std::size_t(y) * std::size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            // TGA stores blue first, JCS_RGB expects red first.
            row[std::size_t(x) * 3 + 0] = src[x * 3 + 2];
            row[std::size_t(x) * 3 + 1] = src[x * 3 + 1];
            row[std::size_t(x) * 3 + 2] = src[x * 3 + 0];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace velmora::content
