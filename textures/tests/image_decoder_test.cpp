// TGA, JPEG and BMP decoding: byte order, 16-bit pixels, RLE packets, ID length, depths,
// short files, corrupt JPEG streams, BMP headers and row order.
#include <gtest/gtest.h>

#include <tuple>

#include <SDL.h>
#include <cstdio>
#include <jpeglib.h>

#include "textures/image_decoder.h"

using namespace velmora::textures;

namespace {

std::vector<std::uint8_t> tgaHeader(int type, int width, int height, int depth, int idLength = 0,
                                    int descriptor = 0)
{
    std::vector<std::uint8_t> h(18, 0);
    h[0] = static_cast<std::uint8_t>(idLength);
    h[2] = static_cast<std::uint8_t>(type);
    h[12] = static_cast<std::uint8_t>(width & 0xff);
    h[13] = static_cast<std::uint8_t>(width >> 8);
    h[14] = static_cast<std::uint8_t>(height & 0xff);
    h[15] = static_cast<std::uint8_t>(height >> 8);
    h[16] = static_cast<std::uint8_t>(depth);
    h[17] = static_cast<std::uint8_t>(descriptor);
    h.resize(18 + static_cast<std::size_t>(idLength), 0xEE);
    return h;
}

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A JPEG encoded by libjpeg in the test: a horizontal red ramp, top rows blue.
std::vector<std::uint8_t> encodeJpeg(int width, int height, bool grey = false)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) {
            bool top = c.next_scanline < static_cast<JDIMENSION>(height / 2);
            row[x * 3 + 0] = top ? 0 : 255;
            row[x * 3 + 1] = 0;
            row[x * 3 + 2] = top ? 255 : 0;
            if (grey)
                row[x] = top ? 30 : 220;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace

TEST(Tga, UncompressedSwapsToRgbAndKeepsFileRowOrder)
{
    // 2 x 2 at 24 bits: first file pixel (10, 20, 30) becomes red 30, green 20, blue 10.
    auto bytes = cat(tgaHeader(2, 2, 2, 24), {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto image = decodeTga(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->components, 3);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{30, 20, 10, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
    // 32 bits keeps alpha; descriptor 8 or 0 makes no difference.
    for (int descriptor : {0, 8}) {
        auto rgba = decodeTga(cat(tgaHeader(2, 1, 1, 32, 0, descriptor), {1, 2, 3, 200}));
        ASSERT_TRUE(rgba);
        EXPECT_EQ(rgba->components, 4);
        EXPECT_EQ(rgba->pixels, (std::vector<std::uint8_t>{3, 2, 1, 200}));
    }
    // An ID length of 5 moves the pixel data to offset 23.
    auto withId = decodeTga(cat(tgaHeader(2, 1, 1, 24, 5), {10, 20, 30}));
    ASSERT_TRUE(withId);
    EXPECT_EQ(withId->pixels, (std::vector<std::uint8_t>{30, 20, 10}));
}

TEST(Tga, SixteenBitPixels)
{
    struct Case {
        std::uint16_t value;
        std::uint8_t r, g, b;
    } cases[] = {{0x7FFF, 248, 248, 248}, {0x8000, 0, 0, 0}, {0x7C00, 248, 0, 0}, {0x03E0, 0, 248, 0},
                 {0x001F, 0, 0, 248}, {0xFFFF, 248, 248, 248}};
    for (const Case& c : cases) {
        auto image = decodeTga(cat(tgaHeader(2, 1, 1, 16),
                                   {static_cast<std::uint8_t>(c.value & 0xff), static_cast<std::uint8_t>(c.value >> 8)}));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->components, 3);
        EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{c.r, c.g, c.b})) << std::hex << c.value;
    }
}

TEST(Tga, RunLengthPackets)
{
    // 0x83 + one pixel: four copies; 0x02 + three pixels: those three; 7 pixels in all.
    auto bytes = cat(tgaHeader(10, 7, 1, 24), {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    auto image = decodeTga(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // A packet that promises more than the picture holds is cut at its end.
    auto cut = decodeTga(cat(tgaHeader(10, 2, 1, 32), {0xFF, 1, 2, 3, 4}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixels, (std::vector<std::uint8_t>{3, 2, 1, 4, 3, 2, 1, 4}));
    // RLE of depth 16 is not supported.
    EXPECT_FALSE(decodeTga(cat(tgaHeader(10, 1, 1, 16), {0x80, 0, 0})));
}

TEST(Tga, UnsupportedDepthsAndShortFilesFail)
{
    EXPECT_FALSE(decodeTga(cat(tgaHeader(3, 1, 1, 8), {0x80})));  // 8-bit grayscale
    EXPECT_FALSE(decodeTga(cat(tgaHeader(2, 1, 1, 15), {0, 0})));
    EXPECT_FALSE(decodeTga(std::vector<std::uint8_t>(17, 0)));
    EXPECT_FALSE(decodeTga(cat(tgaHeader(2, 2, 2, 24), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})));  // one byte short
    std::vector<std::uint8_t> idPastEnd = cat(tgaHeader(2, 1, 1, 24), {1, 2, 3});
    idPastEnd[0] = 200;
    EXPECT_FALSE(decodeTga(idPastEnd));
    EXPECT_FALSE(decodeTga(cat(tgaHeader(10, 4, 1, 24), {0x01, 1, 2, 3, 4, 5, 6, 0x81, 1, 2})));  // run cut short
    EXPECT_FALSE(decodeTga(cat(tgaHeader(10, 65535, 65535, 32), {0xFF, 1, 2, 3, 4})));  // no giant allocation
    EXPECT_FALSE(decodeTga(tgaHeader(2, 0, 0, 8)));  // no pixels, and a depth that is not supported
}

TEST(Tga, NoPixelsOfASupportedDepthIsAnEmptyImage)
{
    for (const auto& [type, width, height, depth, components] :
         {std::tuple{2, 0, 0, 24, 3}, {2, 0, 5, 32, 4}, {2, 7, 0, 16, 3}, {10, 0, 0, 24, 3}, {10, 0, 0, 32, 4}}) {
        const auto image = decodeTga(tgaHeader(type, width, height, depth));
        ASSERT_TRUE(image) << type << " " << width << "x" << height << " " << depth;
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        EXPECT_EQ(image->components, components);
        EXPECT_TRUE(image->pixels.empty());
    }
}

TEST(Jpeg, DecodesFromMemoryTopRowFirst)
{
    auto image = decodeJpeg(encodeJpeg(16, 8));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->components, 3);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    ASSERT_EQ(image->pixels.size(), 16u * 8u * 3u);
    EXPECT_LT(image->pixels[0], 40);   // top row blue
    EXPECT_GT(image->pixels[2], 200);
    std::size_t last = image->pixels.size() - 3;
    EXPECT_GT(image->pixels[last], 200);  // bottom row red
    EXPECT_LT(image->pixels[last + 2], 40);
    // A grey JPEG comes out with three components too.
    auto grey = decodeJpeg(encodeJpeg(8, 8, true));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->components, 3);
    EXPECT_EQ(grey->pixels.size(), 8u * 8u * 3u);
}

TEST(Jpeg, CorruptStreamsAreNotDecodable)
{
    std::vector<std::uint8_t> good = encodeJpeg(32, 32);
    EXPECT_FALSE(decodeJpeg({}));
    EXPECT_FALSE(decodeJpeg(std::vector<std::uint8_t>(good.begin(), good.begin() + 20)));
    EXPECT_FALSE(decodeJpeg(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))));
    std::vector<std::uint8_t> garbage(500, 0x5A);
    EXPECT_FALSE(decodeJpeg(garbage));
}

namespace {

// A 24-bit BMP with a 40-byte header, rows bottom-up and padded to 4 bytes, pixels B, G, R.
std::vector<std::uint8_t> bmp24(int width, int height, const std::vector<std::uint8_t>& bgrBottomUp,
                                std::uint32_t infoSize = 40)
{
    int rowBytes = (width * 3 + 3) / 4 * 4;
    std::uint32_t dataOffset = 14 + infoSize;
    std::uint32_t fileSize = dataOffset + static_cast<std::uint32_t>(rowBytes * height);
    std::vector<std::uint8_t> b(dataOffset, 0);
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, fileSize);
    put32(10, dataOffset);
    put32(14, infoSize);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b.push_back(bgrBottomUp[static_cast<std::size_t>((y * width + x) * 3 + c)]);
        for (int p = width * 3; p < rowBytes; ++p)
            b.push_back(0);
    }
    return b;
}

}  // namespace

TEST(Bmp, TwentyFourBitsBottomRowFirstWithoutPadding)
{
    // Bottom row: blue, green; top row: red, white (file order B, G, R).
    auto bytes = bmp24(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    auto image = decodeBmp(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->components, 3);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));
}

TEST(Bmp, OnlyWindowsHeadersAndWholeFilesAreRead)
{
    auto good = bmp24(3, 2, std::vector<std::uint8_t>(18, 100));
    ASSERT_TRUE(decodeBmp(good));
    EXPECT_FALSE(decodeBmp(bmp24(3, 2, std::vector<std::uint8_t>(18, 100), 124)));  // V5 header
    EXPECT_FALSE(decodeBmp(std::vector<std::uint8_t>(good.begin(), good.end() - 4)));
    std::vector<std::uint8_t> notBmp = good;
    notBmp[0] = 'X';
    EXPECT_FALSE(decodeBmp(notBmp));
    std::vector<std::uint8_t> huge = good;
    huge[21] = 0x40;  // width about a billion, with six pixels of data
    EXPECT_FALSE(decodeBmp(huge));
    // Embedded JPEG or PNG (4, 5) and unknown methods are refused, not read as raw pixels.
    for (std::uint8_t method : {4, 5, 6, 200}) {
        std::vector<std::uint8_t> packed = good;
        packed[30] = method;
        std::string why;
        EXPECT_FALSE(decodeBmp(packed, &why)) << int(method);
        EXPECT_NE(why.find("compression " + std::to_string(method)), std::string::npos) << why;
    }
}
