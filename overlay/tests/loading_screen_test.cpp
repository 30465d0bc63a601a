// The loading screen as drawn: the picture upright in the middle, the logo in the bottom-right
// corner, and the three see-through corner images leaving whatever lies under them.
#include <gtest/gtest.h>

#include <cmath>

#include "overlay/loading_screen.h"
#include "platform/graphics_context.h"
#include "platform/png_image.h"
#include "render/tests/gl_test_context.h"
#include "textures/image_decoder.h"
#include "textures/texture_manager.h"

namespace velmora::overlay {
namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

float difference(Rgb a, Rgb b)
{
    return (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b)) / 3.0f;
}

// Mean colour of the 5 x 5 screen pixels around (x, y), rows from the top.
Rgb screenPatch(const platform::RgbImage& shot, int x, int y)
{
    Rgb sum;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const std::uint8_t* p = &shot.pixels[(std::size_t(y + dy) * std::size_t(shot.width) + std::size_t(x + dx)) * 3];
            sum.r += p[0], sum.g += p[1], sum.b += p[2];
        }
    return {sum.r / 25, sum.g / 25, sum.b / 25};
}

// Mean colour of the image around the fraction (u, v) of its width and of its rows in stored
// order, over the area that one 5 x 5 screen patch of a scaled copy covers; with alpha, as
// blended over black.
Rgb imagePatch(const textures::DecodedImage& image, float u, float v, float screenWidth, float screenHeight)
{
    const int rx = std::max(1, int(2.5f * float(image.width) / screenWidth));
    const int ry = std::max(1, int(2.5f * float(image.height) / screenHeight));
    const int cx = int(u * float(image.width)), cy = int(v * float(image.height));
    Rgb sum;
    int n = 0;
    for (int y = std::max(0, cy - ry); y <= std::min(image.height - 1, cy + ry); ++y)
        for (int x = std::max(0, cx - rx); x <= std::min(image.width - 1, cx + rx); ++x) {
            const std::uint8_t* p =
                &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * std::size_t(image.components)];
            const float alpha = image.components == 4 ? float(p[3]) / 255.0f : 1.0f;
            sum.r += float(p[0]) * alpha, sum.g += float(p[1]) * alpha, sum.b += float(p[2]) * alpha;
            ++n;
        }
    return {sum.r / float(n), sum.g / float(n), sum.b / float(n)};
}

// Within the picture, or near enough for a 5 x 5 patch to reach it.
bool nearPicture(int x, int y) { return x >= 196 && x < 604 && y >= 96 && y < 504; }

TEST(LoadingScreen, PictureUprightLogoBottomRightSeeThroughCornersLeaveWhatIsUnder)
{
    render::test::GlTestContext gl(kWidth, kHeight);
    if (!gl.ok())
        GTEST_SKIP() << "no OpenGL context: " << gl.error;
    auto& graphics = platform::gGraphics;
    graphics.window = gl.window;
    graphics.width = kWidth;
    graphics.height = kHeight;
    graphics.clientRect = {0, 0, kWidth, kHeight};

    drawLoadingScreen();
    const platform::RgbImage shot = platform::readFrontBuffer(kWidth, kHeight);
    ASSERT_EQ(shot.pixels.size(), std::size_t(kWidth * kHeight * 3));

    const auto picture = textures::loadJpegImage("Notification/loading.jpg", 156);
    const auto logo = textures::loadTgaImage("Logo/4loader_rd.tga", 158);
    ASSERT_TRUE(picture && logo);

    // The picture fills 400 x 400 pixels in the middle, its first row at the top. The corner
    // images drawn after it over its corners (x 200..256 and 544..600) see through to it.
    float upright = 0, flipped = 0;
    int samples = 0;
    for (int y = 105; y < 500; y += 30)
        for (int x = 205; x < 600; x += 30) {
            if (x >= 544 && y >= 472)
                continue;  // under the logo
            const float u = float(x - 200) / 400.0f, v = float(y - 100) / 400.0f;
            const Rgb seen = screenPatch(shot, x, y);
            upright += difference(seen, imagePatch(*picture, u, v, 400, 400));
            flipped += difference(seen, imagePatch(*picture, u, 1.0f - v, 400, 400));
            ++samples;
        }
    upright /= float(samples), flipped /= float(samples);
    EXPECT_LT(upright, 5.0f) << "the picture is not where it belongs";
    EXPECT_GT(flipped, upright + 6.0f) << "the picture is upside down";

    // The logo covers the 256 x 128 pixels of the bottom-right corner, upright: its stored
    // first row at the bottom. Only the part beside the picture is compared (over black).
    float logoError = 0, logoFlipped = 0, logoLight = 0;
    samples = 0;
    for (int y = 475; y < 600; y += 8)
        for (int x = 610; x < 798; x += 12) {
            const float u = float(x - 544) / 256.0f, v = float(600 - y) / 128.0f;
            const Rgb seen = screenPatch(shot, x, std::min(y, kHeight - 3));
            logoError += difference(seen, imagePatch(*logo, u, v, 256, 128));
            logoFlipped += difference(seen, imagePatch(*logo, u, 1.0f - v, 256, 128));
            logoLight += (seen.r + seen.g + seen.b) / 3.0f;
            ++samples;
        }
    logoError /= float(samples), logoFlipped /= float(samples), logoLight /= float(samples);
    EXPECT_GT(logoLight, 6.0f) << "no logo in the bottom-right corner";
    EXPECT_LT(logoError, 6.0f);
    EXPECT_GT(logoFlipped, logoError + 8.0f) << "the logo is upside down";

    // The other three corners hold transparent white: outside the picture they stay black.
    for (int y = 3; y < kHeight - 3; y += 7)
        for (int x = 3; x < kWidth - 3; x += 7) {
            const bool corner = (x < 256 || x >= 544) && (y < 128 || y >= 472);
            if (!corner || (x >= 544 && y >= 472) || nearPicture(x, y))
                continue;
            const Rgb seen = screenPatch(shot, x, y);
            ASSERT_LT(seen.r + seen.g + seen.b, 6.0f) << "corner pixel " << x << ", " << y;
        }
    textures::gTextureManager.releaseAll();
}

}  // namespace
}  // namespace velmora::overlay
