// Layout of the overlay texts and the loading screen: glyph positions, clock texts, frame-rate
// text, the picture's square.
#include <gtest/gtest.h>

#include <cmath>

#include "overlay/clock_overlay.h"
#include "overlay/glyph_text.h"
#include "overlay/loading_screen.h"
#include "overlay/overlay.h"

namespace velmora::overlay {
namespace {

// Builds only the character index, with no glyph images loaded here, because the layout tests
// compare positions and glyph numbers alone. Each test hands the result to layoutGlyphText and
// checks the quads that come back.
GlyphSet indexedGlyphs()
{
    GlyphSet glyphs;
    buildGlyphIndex(glyphs);
    return glyphs;
}

TEST(GlyphText, FrameRateOfSixtyIsTwoGlyphsAtTopLeft)
{
    auto glyphs = indexedGlyphs();
    auto quads = layoutGlyphText(glyphs, kFrameRateX, kFrameRateY, frameRateText(60.0f));
    ASSERT_EQ(2u, quads.size());
    EXPECT_FLOAT_EQ(-0.95f, quads[0].x);
    // One full advance of 0.0425 from the start: -0.95 + 0.0425 = -0.9075.
    EXPECT_FLOAT_EQ(-0.9075f, quads[1].x);
    EXPECT_FLOAT_EQ(0.92f, quads[1].y);
    EXPECT_EQ(6, quads[0].glyph);
    EXPECT_EQ(0, quads[1].glyph);
}

TEST(GlyphText, PointIsShiftedAndNarrower)
{
    auto glyphs = indexedGlyphs();
    const float x = 0.2f;
    auto quads = layoutGlyphText(glyphs, x, 0.0f, "1.5");
    ASSERT_EQ(3u, quads.size());
    EXPECT_FLOAT_EQ(x, quads[0].x);
    // The point is drawn 0.03125 left of where the next full glyph would go: 0.2 + 0.0425 -
    // 0.03125 = 0.21125.
    EXPECT_FLOAT_EQ(x + 0.0425f - 0.03125f, quads[1].x);
    EXPECT_EQ(14, quads[1].glyph);
    // The shift moves the point's quad only. The next glyph counts from the unshifted position
    // plus a narrower advance: 0.2 + 0.0425 + 0.02375 = 0.26625.
    EXPECT_NEAR(x + 0.0425f + 0.02375f, quads[2].x, 1e-6);
}

TEST(GlyphText, UnknownCharacterIsDrawnAsZero)
{
    auto glyphs = indexedGlyphs();
    // A space has a glyph of its own, number 15, and so yields a quad like the others; the minus
    // and the x have none and fall back to glyph 0.
    auto quads = layoutGlyphText(glyphs, 0.0f, 0.0f, "-x ");
    ASSERT_EQ(3u, quads.size());
    EXPECT_EQ(0, quads[0].glyph);
    EXPECT_EQ(0, quads[1].glyph);
    EXPECT_EQ(15, quads[2].glyph);
}

TEST(FrameRateText, DefaultStreamFormatting)
{
    // Whole rates must come out without a decimal point or trailing zeros.
    EXPECT_EQ("0", frameRateText(0.0f));
    EXPECT_EQ("60", frameRateText(60.0f));
    EXPECT_EQ("1234", frameRateText(1234.0f));
}

TEST(ClockText, BothStyles)
{
    // The 12-hour style drops the hour's leading zero but keeps those of minutes and seconds. Half
    // past midnight stays 0:30 a.m., while noon is 12 p.m. Its texts run to 12 or 13 characters
    // against 8, hence the start further left at 0.5.
    struct Case {
        int h, m, s;
        bool clock24h;
        const char* text;
        float x;
    } cases[] = {
        {7, 5, 9, true, "07:05:09", 0.64f},
        {23, 59, 59, true, "23:59:59", 0.64f},
        {0, 30, 0, true, "00:30:00", 0.64f},
        {7, 5, 9, false, "7:05:09 a.m.", 0.5f},
        {12, 0, 0, false, "12:00:00 p.m.", 0.5f},
        {13, 7, 45, false, "1:07:45 p.m.", 0.5f},
        {0, 30, 0, false, "0:30:00 a.m.", 0.5f},
    };
    for (const Case& c : cases) {
        ClockText clock = clockText(c.h, c.m, c.s, c.clock24h);
        EXPECT_EQ(c.text, clock.text) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_FLOAT_EQ(c.x, clock.x);
        EXPECT_FLOAT_EQ(-0.92f, clock.y);
    }
}

TEST(ClockText, TwentyFourHourGlyphsStartAndEndWhereExpected)
{
    auto glyphs = indexedGlyphs();
    ClockText clock = clockText(7, 5, 9, true);
    auto quads = layoutGlyphText(glyphs, clock.x, clock.y, clock.text);
    ASSERT_EQ(8u, quads.size());
    EXPECT_FLOAT_EQ(0.64f, quads[0].x);
    // Seven advances after the first glyph, 0.64 + 0.2975 = 0.9375; the tolerance allows for
    // rounding in the float sums.
    EXPECT_NEAR(0.64f + 7 * 0.0425f, quads[7].x, 1e-6);
    EXPECT_EQ(13, quads[2].glyph);
}

TEST(LoadingScreen, PictureStaysSquareInTheLargest4By3Area)
{
    // The side is two thirds of the height of the largest 4:3 area that fits. 1280x720 holds
    // 960x720, giving 480; 600x1000 holds 600x450, giving 300.
    struct Case {
        float width, height, pictureSide;  // the picture's side in pixels
    };
    // 4:3 as it always was; wider screens pillarbox, taller ones letterbox.
    for (const Case& c : {Case{1024, 768, 512}, Case{1280, 720, 480}, Case{2560, 720, 480}, Case{1280, 1024, 640},
                          Case{600, 1000, 300}}) {
        const LoadingImage picture = loadingScreenLayout(c.width, c.height)[0];
        // Overlay coordinates span two units across the window, so a half width times the window's
        // width is the full side in pixels: 0.5 * 1024 = 512. The half height is negative, hence
        // the sign on the next check.
        EXPECT_NEAR(picture.halfWidth * c.width, c.pictureSide, 1e-2) << c.width << "x" << c.height;
        EXPECT_NEAR(-picture.halfHeight * c.height, c.pictureSide, 1e-2) << c.width << "x" << c.height;
        EXPECT_EQ(picture.x, 0.0f);
        EXPECT_EQ(picture.y, 0.0f);
    }
}

}  // namespace
}  // namespace velmora::overlay
