// Procedural art: every picture the interior ships decodes, has its promised size and content,
// and comes out byte for byte the same on every call.
#include "authoring/art/art_images.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "authoring/art/art_internal.h"
#include "textures/tga_writer.h"

namespace art = velmora::authoring::art;

namespace {

// A decoded picture. `components` keeps what the file held, while `rgba` is widened to four bytes,
// so a test that cares about real alpha has to look at `components` too.
struct Tga {
    int width = 0, height = 0, components = 0;
    std::vector<std::uint8_t> rgba;  // always 4 per pixel, file row order
};

// Reads the uncompressed TGAs the art library writes; fails the test on anything else.
Tga readTga(const std::vector<std::uint8_t>& b, const std::string& name)
{
    // Since the function returns a value, gtest's ASSERT macros can't be used here. Failures are
    // recorded and the picture is returned as far as it got, with `rgba` empty when the sizes
    // don't add up.
    Tga t;
    if (b.size() < 18) {
        ADD_FAILURE() << name << ": no TGA header";
        return t;
    }
    EXPECT_EQ(b[2], 2) << name;
    // TGA stores its sizes low byte first: bytes 0, 2 give 0 | 2 << 8 = 512.
    t.width = b[12] | b[13] << 8;
    t.height = b[14] | b[15] << 8;
    t.components = b[16] / 8;
    EXPECT_TRUE(t.components == 3 || t.components == 4) << name;
    // Exact equality leaves no room for an image ID, a palette or a footer, which is why the
    // pixels can be read from byte 18 without looking at the other header fields.
    EXPECT_EQ(b.size(), 18u + static_cast<std::size_t>(t.width) * t.height * t.components) << name;
    // EXPECT_EQ records the mismatch but carries on, so the same condition is tested again to keep
    // the loop below from reading past the end of `b`.
    if (b.size() != 18u + static_cast<std::size_t>(t.width) * t.height * t.components)
        return t;
    t.rgba.resize(static_cast<std::size_t>(t.width) * t.height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(t.width) * t.height; ++i) {
        const std::uint8_t* p = &b[18 + i * t.components];
        t.rgba[i * 4] = p[2], t.rgba[i * 4 + 1] = p[1], t.rgba[i * 4 + 2] = p[0];
        // Pictures without alpha come out fully opaque.
        t.rgba[i * 4 + 3] = t.components == 4 ? p[3] : 255;
    }
    return t;
}

// Spread of luminance: flat or empty pictures have almost none.
double lumaSpread(const Tga& t)
{
    // Standard deviation from running sums. Two pixels of luminance 10 and 20 give a mean of 15
    // and a mean square of 250, so the spread is sqrt(250 - 225) = 5.
    double sum = 0, sq = 0;
    const std::size_t n = t.rgba.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        double l = 0.3 * t.rgba[i * 4] + 0.59 * t.rgba[i * 4 + 1] + 0.11 * t.rgba[i * 4 + 2];
        sum += l, sq += l * l;
    }
    double mean = sum / n;
    // For a flat picture, rounding can push the difference slightly below zero, and sqrt would
    // then give NaN. The clamp turns that into 0.
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// Reads the size from a PNG's first chunk without decoding the picture. A failed ASSERT leaves
// only this function, so the caller goes on with `w` and `h` as it set them.
void pngSize(const std::vector<std::uint8_t>& b, int& w, int& h)
{
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(b.size(), 24u);
    ASSERT_EQ(std::memcmp(b.data(), sig, 8), 0);
    ASSERT_EQ(std::memcmp(b.data() + 12, "IHDR", 4), 0);
    // PNG numbers are high byte first. The width starts at 16, after 8 signature bytes, 4 of chunk
    // length and the 4 of "IHDR"; 0, 0, 0, 154 reads as 154.
    w = b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19];
    h = b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23];
}

}  // namespace

TEST(ArtImages, TexturesDecodeAtTheirSizesAndAreNotBlank)
{
    const auto& names = art::textureNames();
    EXPECT_GE(names.size(), 31u) << "at least 30 textures besides the default";
    EXPECT_NE(std::find(names.begin(), names.end(), "tex_default.tga"), names.end());
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "names are unique";
    for (const std::string& name : names) {
        Tga t = readTga(art::makeTexture(name), name);
        // A sky is six square faces side by side: their side is the picture's size.
        const bool sky = name.starts_with("sky_");
        if (sky) {
            EXPECT_EQ(t.width, 6 * t.height) << name;
        }
        // A sky with 512-texel faces is 3072 wide, so measuring its longer side would break the
        // 1024 limit. Its height, one face, is measured instead.
        const int across = sky ? t.height : std::max(t.width, t.height);
        EXPECT_GE(std::min(t.width, t.height), 128) << name;
        EXPECT_GE(across, 256) << name;
        EXPECT_LE(across, 1024) << name;
        // The component count matters beyond this test: tgaToJpeg turns down anything but 24-bit
        // input, and the lightmap bake looks for see-through texels only in four-component
        // pictures.
        EXPECT_EQ(t.components, name == "tex_leaves.tga" ? 4 : 3) << name;
        EXPECT_GT(lumaSpread(t), 1.5) << name << " looks flat";
    }
    EXPECT_TRUE(art::makeTexture("tex_no_such.tga").empty());
}

// The night sky: the moon stands where the moonbeams come from, stars are points of light, and
// the land under the horizon is darker than the sky over it.
TEST(ArtImages, NightSkyHasTheMoonStarsAndAHorizon)
{
    Tga t = readTga(art::makeTexture("sky_night.tga"), "sky_night.tga");
    const int side = t.height;
    ASSERT_EQ(t.width, 6 * side);
    // Takes a column of the whole six-face strip, not of one face, and a file row.
    auto luma = [&](int x, int row) {
        const std::uint8_t* p = &t.rgba[(std::size_t(row) * t.width + x) * 4];
        return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    };
    // The middle of the brightest patch of 9 x 9 texels (a star is a point, the moon a disc), and
    // the world direction there (file row 0 is the face's t = 0).
    int bestX = 0, bestRow = 0;
    double best = 0;
    for (int row = 4; row + 4 < side; ++row)
        for (int x = 4; x + 4 < t.width; ++x) {
            // A cheap filter: the 81-texel sum is worked out only around texels that are bright
            // themselves.
            if (luma(x, row) < 200)
                continue;
            double patch = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    patch += luma(x + dx, row + dy);
            // The strict comparison keeps the first of several equally bright patches, in row
            // order.
            if (patch > best)
                best = patch, bestX = x, bestRow = row;
        }
    const int face = bestX / side;
    // Texel centres are mapped to -1..1 across the face. With a side of 256, column 0 gives 2 *
    // 0.5 / 256 - 1, about -0.996.
    const float sc = 2 * (bestX % side + 0.5f) / side - 1, tc = 2 * (bestRow + 0.5f) / side - 1;
    // The inverse of OpenGL's cube map face selection, in the order +X, -X, +Y, -Y, +Z, -Z. The
    // strip must hold its faces in this same order.
    const float dirs[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc}, {sc, -1, -tc}, {sc, -tc, 1}, {-sc, -tc, -1}};
    const float* d = dirs[face];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const art::SkyDirection moon = art::nightSkyMoonDirection();
    // Only `d` is normalised here, so the moon direction has to be of unit length for this to be
    // the cosine of the angle between them.
    const float cosine = (d[0] * moon.x + d[1] * moon.y + d[2] * moon.z) / length;
    EXPECT_GT(cosine, std::cos(1.5f * 3.14159265f / 180)) << "brightest texel on face " << face;
    // Stars on the zenith face: texels much brighter than all eight neighbours.
    int stars = 0;
    // Face 4 is +Z, which is up in this world. The loops stay one texel inside it so that no
    // neighbour is taken from another face.
    const int zenith = 4 * side;
    for (int row = 1; row + 1 < side; ++row)
        for (int x = zenith + 1; x + 1 < zenith + side; ++x) {
            double around = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        around = std::max(around, luma(x + dx, row + dy));
            // Two equally bright texels side by side count as no star, because each must beat its
            // brightest neighbour strictly.
            stars += luma(x, row) > around && luma(x, row) > 60 ? 1 : 0;
        }
    EXPECT_GT(stars, 200);
    // On the +Y face (north) row t = 0.45 lies 3 degrees under the level, t = 0.6 11 degrees over.
    double land = 0, sky = 0;
    // On this face the height is `tc`, so later rows look higher: t = 0.6 gives tc = 0.2, about 11
    // degrees up in the middle column. Both sums cover `side` texels and can be compared without
    // averaging.
    for (int x = 2 * side; x < 3 * side; ++x) {
        land += luma(x, int(0.45f * side));
        sky += luma(x, int(0.6f * side));
    }
    EXPECT_LT(land, 0.7 * sky);
}

TEST(ArtImages, SameBytesWhicheverThreadDrawsThem)
{
    // makeTexture draws the whole set on all cores at once; one picture drawn alone must match.
    for (const char* name : {"tex_books_a.tga", "tex_marble_white.tga", "tex_clock_dial.tga", "tex_star_chart.tga",
                             "sky_night.tga"})
        EXPECT_EQ(art::drawUncached(name), art::makeTexture(name)) << name;
    // Glyphs and sprites have entry points of their own, while drawUncached takes names of all
    // three kinds.
    EXPECT_EQ(art::drawUncached("tex_sym_8.tga"), art::makeGlyph("tex_sym_8.tga"));
    EXPECT_EQ(art::drawUncached("spr_flame.tga"), art::makeSprite("spr_flame.tga"));
}

TEST(ArtImages, ClockDialCarriesItsNumerals)
{
    // FreeType draws the numerals: dark ink where XII stands, bare enamel between XII and I.
    Tga dial = readTga(art::makeTexture("tex_clock_dial.tga"), "dial");
    ASSERT_EQ(dial.width, 512);
    // Counts dark texels in a half-open box given in picture coordinates, with y running down from
    // the top.
    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // In a 512-row dial, picture row 52 is file row 459.
                int row = dial.height - 1 - y;  // file rows are bottom-up
                const std::uint8_t* p = &dial.rgba[(static_cast<std::size_t>(row) * dial.width + x) * 4];
                n += p[0] + p[1] + p[2] < 200;
            }
        return n;
    };
    const int xii = darkIn(226, 52, 286, 96);  // centre (256, 256 - 0.735 * 250)
    // The box centre (287, 140) lies 31 right of and 116 above the dial's centre: a radius of
    // about 120 and an angle of about 15 degrees, halfway between XII and I.
    const int gap = darkIn(280, 133, 294, 147);  // plain enamel inside the chapter ring
    EXPECT_GT(xii, 150);
    EXPECT_LT(gap, 20);
}

TEST(ArtImages, GlyphsAreWhiteWithADarkOutline)
{
    const std::vector<std::string> expected = {
        "tex_sym_0.tga", "tex_sym_1.tga", "tex_sym_2.tga", "tex_sym_3.tga", "tex_sym_4.tga", "tex_sym_5.tga",
        "tex_sym_6.tga", "tex_sym_7.tga", "tex_sym_8.tga", "tex_sym_9.tga", "tex_sym_a.tga", "tex_sym_m.tga",
        "tex_sym_p.tga", "tex_sym_colon.tga", "tex_sym_point.tga", "tex_sym_space.tga", "thumb.tga"};
    // Both lists are sorted, so the order of glyphNames is left free, but a missing, extra or
    // repeated name still fails.
    std::vector<std::string> names = art::glyphNames();
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    for (const std::string& name : expected) {
        if (name == "thumb.tga") {
            Tga t = readTga(art::makeGlyph(name), name);
            EXPECT_GT(t.width, 0);
            continue;
        }
        Tga t = readTga(art::makeGlyph(name), name);
        ASSERT_EQ(t.width, 64) << name;
        ASSERT_EQ(t.height, 64) << name;
        ASSERT_EQ(t.components, 4) << name;
        int white = 0, dark = 0, visible = 0;
        for (std::size_t i = 0; i < t.rgba.size() / 4; ++i) {
            const std::uint8_t* p = &t.rgba[i * 4];
            visible += p[3] > 0;
            white += p[3] > 200 && p[0] > 230 && p[1] > 230 && p[2] > 230;
            dark += p[3] > 120 && p[0] < 60;
        }
        const std::uint8_t* corner = &t.rgba[0];
        EXPECT_EQ(corner[3], 0) << name;
        if (name == "tex_sym_space.tga") {
            EXPECT_EQ(visible, 0) << "the blank draws nothing";
        } else {
            // A point has far less white in it than a digit or letter, hence its lower bar.
            EXPECT_GT(white, name == "tex_sym_point.tga" ? 10 : 60) << name;
            EXPECT_GT(dark, 20) << name << " needs its outline";
        }
    }
}

TEST(ArtImages, SpritesHaveSoftAlpha)
{
    const auto& names = art::spriteNames();
    EXPECT_GE(names.size(), 6u);
    for (const std::string& name : names) {
        Tga t = readTga(art::makeSprite(name), name);
        // This comes before the alpha checks because readTga fills in 255 where the file has no
        // alpha.
        ASSERT_EQ(t.components, 4) << name;
        auto alphaAt = [&](int x, int y) { return t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3]; };
        EXPECT_EQ(alphaAt(0, 0), 0) << name;
        EXPECT_EQ(alphaAt(t.width - 1, t.height - 1), 0) << name;
        // A wholly transparent sprite would pass both corner checks; the peak shows that something
        // is drawn.
        int peak = 0;
        for (std::size_t i = 0; i < t.rgba.size() / 4; ++i)
            peak = std::max<int>(peak, t.rgba[i * 4 + 3]);
        EXPECT_GT(peak, 100) << name;
    }
}

TEST(ArtImages, ResourcePicturesHaveTheirFormats)
{
    std::vector<art::ResourcePicture> pictures = art::makeResourcePictures();
    // The pointer returned points into `pictures`, so the vector must not change while it is in
    // use. Ids are looked up together with their type.
    auto find = [&](const std::string& type, int id) -> const art::ResourcePicture* {
        for (const auto& p : pictures)
            if (p.type == type && p.id == id)
                return &p;
        return nullptr;
    };
    // The loading picture: a 512 x 512 three-component JPEG.
    const art::ResourcePicture* loading = find("CustomData", 156);
    ASSERT_NE(loading, nullptr);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be set before the decompressor is created. libjpeg's standard one
    // exits the process on a fatal error, so a corrupt JPEG ends the whole test run.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from these bytes without copying them, so they must outlive `cinfo`.
    jpeg_mem_src(&cinfo, loading->bytes.data(), static_cast<unsigned long>(loading->bytes.size()));
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(cinfo.image_width, 512u);
    EXPECT_EQ(cinfo.image_height, 512u);
    EXPECT_EQ(cinfo.num_components, 3);
    // Only the header was read; destroying the decompressor without starting or finishing a decode
    // is allowed.
    jpeg_destroy_decompress(&cinfo);

    const art::ResourcePicture* corner = find("CustomData", 158);
    ASSERT_NE(corner, nullptr);
    Tga logo = readTga(corner->bytes, "corner");
    EXPECT_EQ(logo.width, 256);
    EXPECT_EQ(logo.height, 128);
    EXPECT_EQ(logo.components, 4);
    EXPECT_EQ(logo.rgba[3], 0) << "the corner picture is see-through where it has no logo";
    for (int id : {159, 160, 161}) {
        const art::ResourcePicture* p = find("CustomData", id);
        ASSERT_NE(p, nullptr) << id;
        Tga t = readTga(p->bytes, "corner " + std::to_string(id));
        EXPECT_EQ(t.width, 1);
        EXPECT_EQ(t.height, 1);
        EXPECT_EQ(t.components, 4);
        EXPECT_EQ(t.rgba, (std::vector<std::uint8_t>{255, 255, 255, 0})) << id;
    }
    struct Expected {
        int id, w, h;
    };
    for (Expected e : {Expected{154, 154, 120}, Expected{2081, 208, 150}, Expected{701, 70, 70}, Expected{1, 64, 64}}) {
        const art::ResourcePicture* p = find("Picture", e.id);
        ASSERT_NE(p, nullptr) << e.id;
        // Zeros make the size checks below fail, with the id in the message, when pngSize stops
        // early.
        int w = 0, h = 0;
        pngSize(p->bytes, w, h);
        EXPECT_EQ(w, e.w) << e.id;
        EXPECT_EQ(h, e.h) << e.id;
    }
    std::set<std::string> files;
    for (const auto& p : pictures)
        files.insert(p.fileName);
    EXPECT_EQ(files.size(), pictures.size()) << "every picture has a file of its own";
}

TEST(TgaWriter, WritesBottomUpBgrAndRefusesBadSizes)
{
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    std::vector<std::uint8_t> tga = velmora::textures::encodeTga(2, 1, 3, rgb);
    ASSERT_EQ(tga.size(), 18u + 6u);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[12], 2);
    EXPECT_EQ(tga[14], 1);
    EXPECT_EQ(tga[16], 24);
    EXPECT_EQ(tga[17], 0);
    // Each pixel is reversed on its own, 10, 20, 30 becoming 30, 20, 10, while the order of the
    // pixels stays.
    EXPECT_EQ((std::vector<std::uint8_t>(tga.begin() + 18, tga.end())), (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
    std::vector<std::uint8_t> rgba = {1, 2, 3, 4};
    std::vector<std::uint8_t> t32 = velmora::textures::encodeTga(1, 1, 4, rgba);
    ASSERT_EQ(t32.size(), 22u);
    EXPECT_EQ(t32[16], 32);
    // The low four bits of this byte give the number of alpha bits. The top-down flag is clear, so
    // rows run from the bottom up.
    EXPECT_EQ(t32[17], 8);
    EXPECT_EQ(t32[21], 4);
    EXPECT_TRUE(velmora::textures::encodeTga(0, 1, 3, {}).empty());
    // TGA sizes are 16-bit, and 70000 would wrap to 4464. The buffer has the full 210000 bytes, so
    // only the width can be the reason for refusing.
    EXPECT_TRUE(velmora::textures::encodeTga(70000, 1, 3, std::vector<std::uint8_t>(210000)).empty());
    EXPECT_TRUE(velmora::textures::encodeTga(2, 1, 3, rgba).empty()) << "too few pixel bytes";
    EXPECT_TRUE(velmora::textures::encodeTga(1, 1, 2, rgba).empty());
}
