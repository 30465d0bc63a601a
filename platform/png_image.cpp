// PNG writing and reading with libpng, and the front-buffer read-back for screenshots.
#include "platform/png_image.h"

#include "platform/gl_api.h"
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora::platform {

namespace {

// Moves RGB images between memory, PNG data and the OpenGL front buffer, as packed three-byte
// pixels with the top row first. saveScreenshot passes the result of readFrontBuffer to writePng,
// while decodePng feeds libpng from memory through a cursor that remembers how many bytes are
// consumed. libpng reports errors by jumping, so writing and decoding each set a jump target first
// and release libpng's structs on success and on failure.
struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap. png_error does not return,
    // so the copy below runs only when enough bytes remain.
    if (length > cursor->bytes.size() - cursor->offset)
        png_error(png, "truncated PNG data");
    std::memcpy(out, cursor->bytes.data() + cursor->offset, length);
    cursor->offset += length;
}

// Warnings of libpng (such as unknown chunks) are not worth a line on standard error.
void ignoreWarning(png_structp, png_const_charp) {}

// Limit for each side in decodePng, enforced while the header is read and so before the pixel
// buffer is sized. At the limit the buffer takes 16384 * 16384 * 3 = 805306368 bytes.
constexpr int kMaxSide = 16384;

}  // namespace

bool writePng(const std::string& path, const RgbImage& image)
{
    // The row pointers below trust this size: a 2 x 2 image must hold exactly 12 bytes. The empty
    // image of a failed read-back also stops here, before a file is created.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile because it changes after setjmp; an ordinary local changed there has an
    // indeterminate value after a jump back.
    volatile bool ok = false;
    if (png && info) {
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file);
            png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int row = 0; row < image.height; ++row)
                png_write_row(png, image.pixels.data() + static_cast<std::size_t>(row) * image.width * 3);
            png_write_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes the buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

RgbImage decodePng(std::span<const std::uint8_t> bytes)
{
    RgbImage image;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!png)
        return image;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return image;
    }
    ReadCursor cursor{bytes, 0};
    // Held through a pointer that does not change after setjmp, so an error jump leaves the
    // buffers in a known state.
    struct Buffers {
        std::vector<std::uint8_t> pixels;
        std::vector<png_bytep> rows;
    };
    const auto buffers = std::make_unique<Buffers>();
    auto& pixels = buffers->pixels;
    auto& rows = buffers->rows;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return RgbImage{};
    }
    png_set_read_fn(png, &cursor, readFromMemory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    // Together these conversions bring palette, grey, 16-bit and alpha images to three bytes per
    // pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Makes the row size queried below describe the converted pixels, not the layout stored in the
    // file.
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    // The error jumps back to the setjmp above, which frees the structs and returns an empty
    // image.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 3)
        png_error(png, "unexpected PNG layout");
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    rows.resize(height);
    for (int row = 0; row < height; ++row)
        rows[row] = pixels.data() + static_cast<std::size_t>(row) * width * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

RgbImage readFrontBuffer(int width, int height)
{
    RgbImage image;
    if (width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width) * height * 3);
    // The default alignment of 4 would pad rows: at width 5 a row is 15 bytes but would take 16,
    // overrunning the packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glReadBuffer(GL_BACK);
    image.pixels.resize(bottomUp.size());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // OpenGL delivers the bottom row first; with height 3, output row 0 comes from row 2.
    for (int row = 0; row < height; ++row)
        std::memcpy(image.pixels.data() + row * rowBytes, bottomUp.data() + (height - 1 - row) * rowBytes,
                    rowBytes);
    return image;
}

bool saveScreenshot(const std::string& path, int width, int height)
{
    if (writePng(path, readFrontBuffer(width, height)))
        return true;
    std::fprintf(stderr, "velmora: cannot write the screenshot %s\n", path.c_str());
    return false;
}

}  // namespace velmora::platform
