// TGA, JPEG and BMP decoding from bytes in memory.
#include "textures/image_decoder.h"

#include <SDL.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "media/media_store.h"
#include "platform/resources.h"

namespace velmora::textures {
namespace {

// Larger pictures are refused before any allocation: no texture of this system comes near.
constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

// Bytes are joined one by one, so the result does not depend on the machine's byte order or on p
// being aligned. The caller must have checked that two bytes are there.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; a plain byte would become a signed int,
    // and a high top byte shifted by 24 would not fit in it.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One file pixel (blue, green, red[, alpha]) into out as red, green, blue[, alpha].
inline void swapPixel(const std::uint8_t* in, std::uint8_t* out, int n)
{
    // in and out must not overlap: out[0] is written before in[0] is read, so swapping in place
    // would lose the blue value.
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    if (n == 4)
        out[3] = in[3];
}

// Gives no image, with the reason when the caller asked for one.
std::nullopt_t refuse(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    // Returning nullopt_t lets each decoder write the reason and leave in one return statement,
    // whatever optional it gives back.
    return std::nullopt;
}

}  // namespace

// The result is a copy that the caller owns, from either source. For a resource the name plays no
// part; the id alone selects it.
std::vector<std::uint8_t> fetchImageBytes(const std::string& name, int source)
{
    if (source == kMediaSource)
        return media::gMediaStore.getFile(name).bytes;
    std::span<const std::uint8_t> resource = platform::findResource("CustomData", source);
    return {resource.begin(), resource.end()};
}

// The header gives size, type and depth. Type 10 is unpacked packet by packet; for other types the
// depth alone picks the plain-row reader. Each branch compares the data with the pixel count
// before it allocates, so a short file claiming a huge size costs no memory. A width or height of
// 0 passes and gives an image without pixels.
std::optional<DecodedImage> decodeTga(std::span<const std::uint8_t> bytes, std::string* why)
{
    if (bytes.size() < 18)
        return refuse(why, "shorter than a TGA header");
    const std::uint8_t* h = bytes.data();
    // Byte 0 is the length of an optional text after the 18 header bytes: with 10 there, the data
    // starts at byte 28.
    std::size_t offset = 18u + h[0];
    int imageType = h[2];
    std::int32_t width = le16(h + 12);
    std::int32_t height = le16(h + 14);
    int depth = h[16];
    if (offset > bytes.size())
        return refuse(why, "TGA header runs past the end");
    // Both factors are 16-bit values widened to size_t first, so the product cannot overflow in 64
    // bits.
    std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::span<const std::uint8_t> data = bytes.subspan(offset);

    DecodedImage image;
    image.width = width;
    image.height = height;
    if (imageType == 10) {
        if (depth != 24 && depth != 32)
            return refuse(why, "run-length TGA of " + std::to_string(depth) + " bits per pixel");
        int n = depth / 8;
        // Each packet gives at most 128 pixels: a stream too short for the picture fails early.
        if (data.size() / static_cast<std::size_t>(1 + n) * 128 < total)
            return refuse(why, "TGA pixels run past the end");
        image.components = n;
        image.pixels.resize(total * static_cast<std::size_t>(n));
        // produced counts finished pixels and at counts bytes read. at never passes data.size(),
        // which keeps the unsigned subtractions below from wrapping round.
        std::size_t produced = 0, at = 0;
        std::uint8_t* out = image.pixels.data();
        while (produced < total) {
            if (at >= data.size())
                return refuse(why, "TGA pixels run past the end");
            int header = data[at++];
            if (header >= 128) {
                // A header of 128 to 255 repeats one pixel 1 to 128 times: 130 gives 3 copies.
                std::size_t count = static_cast<std::size_t>(header - 127);
                if (data.size() - at < static_cast<std::size_t>(n))
                    return refuse(why, "TGA pixels run past the end");
                // Stopping at total cuts off a packet that claims more pixels than the picture has
                // left, so nothing is written past the buffer.
                for (std::size_t i = 0; i < count && produced < total; ++i, ++produced)
                    swapPixel(&data[at], out + produced * n, n);
                // The repeated pixel is stored once, so the position moves by one pixel however
                // long the run is.
                at += n;
            } else {
                // A header of 0 to 127 is followed by 1 to 128 separate pixels: 2 means 3 pixels.
                std::size_t count = static_cast<std::size_t>(header + 1);
                for (std::size_t i = 0; i < count && produced < total; ++i, ++produced) {
                    // Checked for each pixel instead of the whole packet, since a last packet that
                    // is cut at total need not have all its pixels in the file.
                    if (data.size() - at < static_cast<std::size_t>(n))
                        return refuse(why, "TGA pixels run past the end");
                    swapPixel(&data[at], out + produced * n, n);
                    at += n;
                }
            }
        }
        return image;
    }
    if (depth == 24 || depth == 32) {
        int n = depth / 8;
        // Dividing the size, instead of multiplying total, avoids any overflow in the comparison.
        // Bytes after the last pixel are ignored.
        if (data.size() / static_cast<std::size_t>(n) < total)
            return refuse(why, "TGA pixels run past the end");
        image.components = n;
        image.pixels.resize(total * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < total; ++i)
            swapPixel(&data[i * n], &image.pixels[i * n], n);
        return image;
    }
    if (depth == 16) {
        if (data.size() / 2 < total)
            return refuse(why, "TGA pixels run past the end");
        image.components = 3;
        image.pixels.resize(total * 3);
        for (std::size_t i = 0; i < total; ++i) {
            // Five bits each of red, green and blue, from bit 14 down; bit 15 is dropped. The
            // shifts put each group in the top five bits of its byte, so 0x7C00 becomes 248, 0, 0
            // and full white is 248, not 255.
            unsigned v = le16(&data[i * 2]);
            image.pixels[i * 3 + 0] = static_cast<std::uint8_t>((v >> 7) & 0xF8);
            image.pixels[i * 3 + 1] = static_cast<std::uint8_t>((v >> 2) & 0xF8);
            image.pixels[i * 3 + 2] = static_cast<std::uint8_t>((v << 3) & 0xFF);
        }
        return image;
    }
    return refuse(why, "TGA of type " + std::to_string(imageType) + " and " + std::to_string(depth) +
                           " bits per pixel");
}

namespace {

// libjpeg's errors jump back here instead of ending the process.
struct JpegError {
    // Must stay the first member: libjpeg hands back only a pointer to the manager, and the
    // handlers cast it to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

void jpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    // The text is formatted before the jump, while the decoder still holds the error's details;
    // decodeJpeg reads it after landing.
    info->err->format_message(info, error->message);
    // libjpeg requires that this handler does not return, so control goes straight back to the
    // setjmp in decodeJpeg.
    std::longjmp(error->jump, 1);
}

// Warnings are ignored except a stream that ends early, which counts as corrupt.
void jpegMessage(j_common_ptr info, int level)
{
    // Negative levels are warnings, the others are trace messages. When the data runs out libjpeg
    // supplies an end marker of its own and would deliver a picture with made-up rows, so that one
    // warning is turned into a failure.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        auto* error = reinterpret_cast<JpegError*>(info->err);
        info->err->format_message(info, error->message);
        std::longjmp(error->jump, 1);
    }
}

}  // namespace

// Header, size check, start and rows follow in libjpeg's fixed order. Any of these calls may jump
// back to the setjmp, so every way out has to destroy the decoder and delete the image.
std::optional<DecodedImage> decodeJpeg(std::span<const std::uint8_t> bytes, std::string* why)
{
    if (bytes.empty())
        return refuse(why, "empty file");
    jpeg_decompress_struct info;
    JpegError error;
    // Fills in the default handlers, so the two replacements have to be set after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    // Everything the jump may skip lives outside this frame's locals that change after setjmp.
    auto* image = new DecodedImage;
    // The first pass returns 0 and goes on; an error lands here with 1. It has to come before the
    // first libjpeg call that can fail, or the jump would have no valid target.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete image;
        return refuse(why, std::string("JPEG: ") + error.message);
    }
    jpeg_create_decompress(&info);
    // The bytes are read in place, not copied, so they must stay valid until the decoder is
    // destroyed.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Has to follow the header, because reading the header sets a default output format that would
    // overwrite it.
    info.out_color_space = JCS_RGB;  // grey pictures come out as RGB too
    // Tested before jpeg_start_decompress, which allocates its working memory. 4096 x 4096 is the
    // largest square allowed; 4097 x 4096 is refused.
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxPixels ||
        info.image_width == 0 || info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        delete image;
        return refuse(why, "JPEG of " + std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                               " pixels");
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        delete image;
        return refuse(why, "JPEG of " + std::to_string(info.output_components) + " components");
    }
    image->components = 3;
    image->width = static_cast<std::int32_t>(info.output_width);
    image->height = static_cast<std::int32_t>(info.output_height);
    std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 3;
    image->pixels.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines moves output_scanline on, so the target row is worked out afresh
        // each time.
        JSAMPROW row = image->pixels.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Made only after the last libjpeg call: a jump past a live local object would skip its
    // destructor.
    DecodedImage result = std::move(*image);
    delete image;
    return result;
}

// The header is checked by hand first, so that size, compression and data length are known to be
// sensible before SDL allocates. SDL then decodes, and the result is converted to 24-bit and
// turned bottom row first.
std::optional<DecodedImage> decodeBmp(std::span<const std::uint8_t> bytes, std::string* why)
{
    // File header "BM", then an information header of 12 or 40 bytes.
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse(why, "no BMP header");
    std::uint32_t infoSize = le32(&bytes[14]);
    std::uint64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    // The short header has unsigned 16-bit sizes and no compression field, so compression stays 0
    // and the row check below applies.
    if (infoSize == 12) {
        width = le16(&bytes[18]);
        height = le16(&bytes[20]);
        bits = le16(&bytes[24]);
    } else if (infoSize == 40 && bytes.size() >= 54) {
        std::int32_t w = static_cast<std::int32_t>(le32(&bytes[18]));
        std::int32_t hgt = static_cast<std::int32_t>(le32(&bytes[22]));
        if (w <= 0 || hgt == 0 || hgt == INT32_MIN)
            return refuse(why, "BMP of " + std::to_string(w) + " x " + std::to_string(hgt) + " pixels");
        width = static_cast<std::uint64_t>(w);
        // A negative height marks a file stored top row first; only its size matters here, and it
        // is negated in 64 bits.
        height = static_cast<std::uint64_t>(hgt < 0 ? -static_cast<std::int64_t>(hgt) : hgt);
        bits = le16(&bytes[28]);
        compression = le32(&bytes[30]);
    } else {
        return refuse(why, "BMP information header of " + std::to_string(infoSize) + " bytes");
    }
    if (width == 0 || height == 0 || width * height > kMaxPixels)
        return refuse(why, "BMP of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // Plain rows (0), run-length rows of 8 or 4 bits (1, 2) and bit-field masks (3); embedded
    // JPEG or PNG (4, 5) and unknown methods are not pictures SDL reads as such.
    if (compression > 3)
        return refuse(why, "BMP compression " + std::to_string(compression) + " is not supported");
    // Uncompressed rows must all be present before anything is allocated for them.
    if (compression == 0 || compression == 3) {
        std::uint32_t dataOffset = le32(&bytes[10]);
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which makes
        // 16 bytes and not 15.
        std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
        // The offset is tested first, since the subtraction after it would wrap round for an
        // offset beyond the end.
        if (bits == 0 || dataOffset > bytes.size() || rowBytes * height > bytes.size() - dataOffset)
            return refuse(why, "BMP pixels run past the end");
    }

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw)
        return refuse(why, std::string("BMP: ") + SDL_GetError());
    // The 1 makes SDL close the reader, also when loading fails, so rw must not be used or freed
    // after this.
    SDL_Surface* surface = SDL_LoadBMP_RW(rw, 1);
    if (!surface)
        return refuse(why, std::string("BMP: ") + SDL_GetError());
    // This makes a new surface, so the loaded one can be freed at once, before the result is
    // tested.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(surface);
    if (!rgb)
        return refuse(why, std::string("BMP: ") + SDL_GetError());
    DecodedImage image;
    image.components = 3;
    image.width = rgb->w;
    image.height = rgb->h;
    std::size_t rowBytes = static_cast<std::size_t>(rgb->w) * 3;
    image.pixels.resize(rowBytes * static_cast<std::size_t>(rgb->h));
    // SDL may pad its rows, so the source steps by pitch and the target by rowBytes. With 3 rows,
    // SDL's row 0 goes to row 2 of the result.
    SDL_LockSurface(rgb);
    // SDL holds the top row first; the result starts with the bottom row, like the file.
    for (int y = 0; y < rgb->h; ++y)
        std::memcpy(&image.pixels[rowBytes * static_cast<std::size_t>(rgb->h - 1 - y)],
                    static_cast<const std::uint8_t*>(rgb->pixels) + static_cast<std::size_t>(y) * rgb->pitch,
                    rowBytes);
    SDL_UnlockSurface(rgb);
    SDL_FreeSurface(rgb);
    return image;
}

std::optional<DecodedImage> loadTgaImage(const std::string& name, int source)
{
    // A missing file and an empty one look the same here: both give no image, without a reason.
    std::vector<std::uint8_t> bytes = fetchImageBytes(name, source);
    if (bytes.empty())
        return std::nullopt;
    return decodeTga(bytes);
}

std::optional<DecodedImage> loadJpegImage(const std::string& name, int source)
{
    std::vector<std::uint8_t> bytes = fetchImageBytes(name, source);
    if (bytes.empty())
        return std::nullopt;
    return decodeJpeg(bytes);
}

std::optional<DecodedImage> loadBmpImage(const std::string& name)
{
    std::vector<std::uint8_t> bytes = fetchImageBytes(name, kMediaSource);
    if (bytes.empty())
        return std::nullopt;
    return decodeBmp(bytes);
}

}  // namespace velmora::textures
