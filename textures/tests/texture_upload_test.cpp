// Texture uploads on an offscreen OpenGL context: formats, mipmaps, filters, pixel order,
// BMP's unpack alignment and releaseAll.
#include <gtest/gtest.h>

#include "platform/gl_api.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/media_store.h"
#include "media/rar_writer.h"
#include "render/tests/gl_test_context.h"
#include "textures/texture_manager.h"

using namespace velmora;
using textures::gTextureManager;

namespace {

// Builds an uncompressed true-colour TGA whose pixels tell their position by the blue byte: pixel
// 0 has blue 10, pixel 1 has blue 11, and so on. Only the low bytes of the sides are written, so
// width and height must stay below 256. A 0 x 0 size gives the bare 18-byte header.
std::vector<std::uint8_t> tga(int width, int height, int depth)
{
    std::vector<std::uint8_t> t(18, 0);
    t[2] = 2;
    t[12] = static_cast<std::uint8_t>(width);
    t[14] = static_cast<std::uint8_t>(height);
    t[16] = static_cast<std::uint8_t>(depth);
    int n = depth / 8;
    for (int i = 0; i < width * height; ++i) {
        t.push_back(static_cast<std::uint8_t>(10 + i));  // blue
        t.push_back(100);                                // green
        t.push_back(200);                                // red
        if (n == 4)
            t.push_back(50);
    }
    return t;
}

// A width x height image of noise, from the seed (advanced).
textures::DecodedImage noiseImage(int width, int height, int components, std::uint32_t& seed)
{
    // The levels are left empty, so an upload of this image has to make its own mipmaps until
    // buildMipLevels is called on it.
    textures::DecodedImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(std::size_t(width) * height * components);
    // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after a
    // few steps. The seed is the caller's, so the next image continues the sequence and differs
    // from this one, yet each run sees the same pixels.
    for (auto& v : image.pixels)
        v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return image;
}

// The texels of one level of a texture, rows packed.
std::vector<std::uint8_t> levelTexels(GLuint texture, int level, int width, int height, int components)
{
    std::vector<std::uint8_t> texels(std::size_t(width) * height * components);
    // The texture stays bound and the pack alignment stays 1 after the call, so a caller that
    // needs another texture has to bind it again.
    glBindTexture(GL_TEXTURE_2D, texture);
    // With the default alignment of 4, rows of 3 or 6 bytes would be written 4 or 8 bytes apart,
    // past the end of a buffer sized for packed rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// A 3 x 3, 24-bit TGA of a red, a green and a blue row: rows of 9 bytes, no multiple of 4.
std::vector<std::uint8_t> rowsTga()
{
    // Read with an alignment of 4, these rows would be taken 12 bytes apart: the second would
    // start 3 bytes late, and the third would run to byte 33 of the 27 there are. The upload test
    // looks for the skew and black texels this would cause.
    std::vector<std::uint8_t> t(18, 0);
    t[2] = 2;
    t[12] = 3;
    t[14] = 3;
    t[16] = 24;
    const std::uint8_t rows[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // blue, green, red order
    for (const auto& bgr : rows)
        for (int x = 0; x < 3; ++x)
            t.insert(t.end(), bgr, bgr + 3);
    return t;
}

// The channel (0 red, 1 green, 2 blue) that is brightest in an RGB texel.
int dominant(const std::uint8_t* rgb)
{
    // On a tie the lowest channel wins, so a black texel counts as red. Black therefore needs a
    // check of its own.
    return int(std::max_element(rgb, rgb + 3) - rgb);
}

// A 2 x 2, 24-bit BMP with each pixel red 10, green 20, blue 30. The file is 70 bytes: 54 of
// headers, then two rows of 6 pixel bytes and 2 of padding. The header bytes left at zero include
// the compression field, which means plain pixels.
std::vector<std::uint8_t> bmp2x2()
{
    std::vector<std::uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                   1, 0, 24, 0};
    b.resize(54, 0);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x)
            b.insert(b.end(), {30, 20, 10});
        b.insert(b.end(), {0, 0});
    }
    return b;
}

// Asks about whatever is bound to GL_TEXTURE_2D, so the texture in question must be bound first.
// The value stays 0 if the query fails.
GLint level0(GLenum what)
{
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

}  // namespace

// Loads through the texture manager, from archive to GL texture, and reads the result back. The
// steps share GL state and their order matters: the unpack alignment is checked after the TGA
// loads and before the BMP load, which changes it.
TEST(TextureUpload, FormatsMipmapsFiltersAndRelease)
{
    // The context has to exist before the first GL call and lasts until the test returns, so the
    // textures are released while it is still current.
    render::test::GlTestContext gl;
    if (!gl.ok())
        GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
    std::vector<std::uint8_t> archive = media::writeStoredRar({{"Textures\\rgb.tga", tga(3, 2, 24)},
                                                               {"Textures\\rgba.tga", tga(4, 4, 32)},
                                                               {"Textures\\pic.bmp", bmp2x2()},
                                                               {"Textures\\rows.tga", rowsTga()},
                                                               {"Textures\\empty.tga", tga(0, 0, 24)},
                                                               {"Textures\\tex_default.tga", tga(1, 1, 24)}});
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    media::gMediaStore.setArchives(archive, {});
    gTextureManager.offline = false;
    // A name cached by an earlier test would be returned without an upload, and offline names are
    // no textures of this context.
    gTextureManager.textures.clear();

    GLuint rgba = gTextureManager.getTexture("Textures/rgba.tga");
    ASSERT_TRUE(glIsTexture(rgba));
    glBindTexture(GL_TEXTURE_2D, rgba);
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 4);
    EXPECT_GT(level0(GL_TEXTURE_ALPHA_SIZE), 0);
    GLint min = 0, mag = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
    GLint w2 = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w2);
    // The sides go 4, 2, 1, so level 2 is the last. A level that was not made would report width
    // 0.
    EXPECT_EQ(w2, 1);  // every mipmap level down to 1 x 1
    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The first file pixel is stored as 10, 100, 200, 50 (blue, green, red, alpha).
    EXPECT_EQ(pixels[0], 200);  // red first
    EXPECT_EQ(pixels[1], 100);
    EXPECT_EQ(pixels[2], 10);
    EXPECT_EQ(pixels[3], 50);

    GLuint rgb = gTextureManager.getTexture("Textures/rgb.tga");
    glBindTexture(GL_TEXTURE_2D, rgb);
    EXPECT_EQ(level0(GL_TEXTURE_ALPHA_SIZE), 0);
    // The source is 3 x 2: the width goes up to 4 and the height is already a power of two.
    EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 4);  // a side that is no power of two is rescaled
    EXPECT_EQ(level0(GL_TEXTURE_HEIGHT), 2);

    // Rows of a length that is no multiple of 4 are read as they are packed: each rescaled row
    // is its colour, the first and last red and blue, and no texel is black.
    GLuint rows = gTextureManager.getTexture("Textures/rows.tga");
    glBindTexture(GL_TEXTURE_2D, rows);
    ASSERT_EQ(level0(GL_TEXTURE_WIDTH), 4);
    ASSERT_EQ(level0(GL_TEXTURE_HEIGHT), 4);
    const std::vector<std::uint8_t> texels = levelTexels(rows, 0, 4, 4, 3);
    // Each source row has one channel at 255. Even a texel blended half and half from two rows
    // keeps about 127 in its brightest channel, so a value under 100 means bytes from outside the
    // rows were mixed in.
    for (int i = 0; i < 16; ++i)
        EXPECT_GE(*std::max_element(&texels[i * 3], &texels[i * 3 + 3]), 100) << "texel " << i << " is black";
    // Only the outer rows are compared, since the inner ones can blend two source colours and have
    // no clear brightest channel.
    for (int y : {0, 3})
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(dominant(&texels[(y * 4 + x) * 3]), dominant(&texels[y * 4 * 3])) << "row " << y << " is skewed";
    const int first = dominant(&texels[0]), last = dominant(&texels[12 * 3]);
    // The smaller of the two must be red (0) and the larger blue (2), so the check holds whichever
    // of them is the first row.
    EXPECT_EQ(std::min(first, last), 0);
    EXPECT_EQ(std::max(first, last), 2);

    // A picture of no pixels is a texture with nothing in it; the run goes on.
    EXPECT_TRUE(glIsTexture(gTextureManager.getTexture("Textures/empty.tga")));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The TGA uploads leave the alignment at GL's default of 4, although their rows are read as
    // packed.
    EXPECT_EQ(alignment, 4);
    GLuint bmp = gTextureManager.getTexture("Textures/pic.bmp");
    glBindTexture(GL_TEXTURE_2D, bmp);
    EXPECT_GT(level0(GL_TEXTURE_ALPHA_SIZE), 0);  // four internal components, alpha 1
    // The buffer still has the 64 bytes of the 4 x 4 picture, and this one fills the first 16. The
    // file has no alpha, so GL supplies 255.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(pixels[0], 10);
    EXPECT_EQ(pixels[2], 30);
    EXPECT_EQ(pixels[3], 255);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // After a BMP upload the alignment stays 1, so code that uploads later must set the value it
    // needs.
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Deletes the GL textures as well as the cache entries, so it needs the context. Afterwards
    // the store is emptied, before the local archive goes out of scope.
    gTextureManager.releaseAll();
    EXPECT_TRUE(gTextureManager.textures.empty());
    EXPECT_FALSE(glIsTexture(rgba));
    EXPECT_FALSE(glIsTexture(bmp));
    media::gMediaStore.setArchives({}, {});
}

// Uploads the same noise by uploadTexture and by GLU and compares them level by level. The sizes
// are powers of two, so GLU does not rescale, and the 16 x 1 and 1 x 8 cases cover halving when
// one side is already 1.
TEST(TextureUpload, OwnMipmapLevelsMatchGluWithinOneLevelOfRounding)
{
    render::test::GlTestContext gl;
    if (!gl.ok())
        GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
    struct Case {
        int width, height, components;
    };
    std::uint32_t seed = 7;
    for (const Case& c : {Case{64, 32, 3}, Case{32, 32, 4}, Case{16, 1, 4}, Case{1, 8, 3}, Case{2, 2, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.components));
        textures::DecodedImage image = noiseImage(c.width, c.height, c.components, seed);
        const GLuint ours = textures::uploadTexture(image, textures::ImageKind::Tga);

        GLuint glu = 0;
        glGenTextures(1, &glu);
        glBindTexture(GL_TEXTURE_2D, glu);
        // GLU reads the pixels under the current alignment, and the 1 x 8 and 2 x 2 cases have
        // rows of 3 and 6 bytes. The default is put back afterwards so that the next case starts
        // from the same state.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLenum format = c.components == 4 ? GL_RGBA : GL_RGB;
        gluBuild2DMipmaps(GL_TEXTURE_2D, c.components, c.width, c.height, format, GL_UNSIGNED_BYTE,
                          image.pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

        int w = c.width, h = c.height;
        for (int level = 0;; ++level) {
            glBindTexture(GL_TEXTURE_2D, ours);
            GLint ourWidth = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &ourWidth);
            // This must stop the test: the buffers below are sized from w and h, and a level that
            // is missing reports width 0.
            ASSERT_EQ(ourWidth, w) << "level " << level;
            const std::vector<std::uint8_t> a = levelTexels(ours, level, w, h, c.components);
            const std::vector<std::uint8_t> b = levelTexels(glu, level, w, h, c.components);
            int worst = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            EXPECT_LE(worst, 1) << "level " << level;
            if (w == 1 && h == 1)
                break;
            // A side stops at 1 while the other goes on halving: 16 x 1 gives 8 x 1, 4 x 1, 2 x 1
            // and 1 x 1, five levels with the first.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        GLuint names[2] = {ours, glu};
        glDeleteTextures(2, names);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TextureUpload, LevelsMadeAheadUploadTheSameTextureAsLevelsMadeAtTheUpload)
{
    render::test::GlTestContext gl;
    if (!gl.ok())
        GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
    struct Case {
        int width, height, components;
        // Level 0 is not counted, as it is the pixels themselves: 8 x 8 gives 4 x 4, 2 x 2 and 1 x
        // 1, which is 21 texels or 84 bytes, and 1 x 1 gives nothing.
        std::size_t levelBytes;  // what buildMipLevels makes
    };
    std::uint32_t seed = 11;
    const Case cases[] = {{64, 32, 3, 32 * 16 * 3 + 16 * 8 * 3 + 8 * 4 * 3 + 4 * 2 * 3 + 2 * 1 * 3 + 1 * 3},
                          {8, 8, 4, (16 + 4 + 1) * 4},
                          {1, 4, 3, (2 + 1) * 3},
                          {1, 1, 4, 0},
                          {6, 4, 3, 0}};  // not a power of two: rescaled by GLU, nothing ahead
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.components));
        textures::DecodedImage image = noiseImage(c.width, c.height, c.components, seed);
        // This upload has to come before buildMipLevels fills the image's levels, or both textures
        // would be made from the same levels.
        const GLuint atUpload = textures::uploadTexture(image, textures::ImageKind::Tga);
        textures::buildMipLevels(image);
        EXPECT_EQ(image.levels.size(), c.levelBytes);
        const GLuint ahead = textures::uploadTexture(image, textures::ImageKind::Tga);

        for (int level = 0;; ++level) {
            // The sizes are read from the texture and not halved from the case, because the 6 x 4
            // image is rescaled first.
            GLint w = 0, h = 0;
            glBindTexture(GL_TEXTURE_2D, atUpload);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            // A missing level reports 0 x 0, which would never meet the 1 x 1 end of the loop.
            ASSERT_GT(w * h, 0) << "level " << level;
            EXPECT_EQ(levelTexels(atUpload, level, w, h, c.components), levelTexels(ahead, level, w, h, c.components))
                << "level " << level;
            if (w == 1 && h == 1)
                break;
        }
        GLuint names[2] = {atUpload, ahead};
        glDeleteTextures(2, names);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The name must begin with sky_ after its last slash of either kind, and the width must be six
// times a power-of-two height. 40 x 8 holds five squares, 36 x 6 has six of side 6, and 8 x 48
// stands upright, so all three are refused. No GL context is needed.
TEST(TextureUpload, SkyStripsAreNamedSkyAndHoldSixPowerOfTwoSquares)
{
    const struct {
        const char* name;
        int width, height;
        bool sky;
    } cases[] = {
        {"Textures/sky_night.jpg", 48, 8, true},  {"Textures\\sky_night.tga", 48, 8, true},
        {"sky_a.tga", 6, 1, true},                {"Textures/band.tga", 48, 8, false},
        {"Textures/skynight.tga", 48, 8, false},  {"Textures/sky_night.tga", 40, 8, false},
        {"Textures/sky_night.tga", 36, 6, false}, {"Textures/sky_night.tga", 8, 48, false},
        {"Textures/my_sky_a.tga", 48, 8, false},
    };
    std::uint32_t seed = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(textures::isSkyStrip(c.name, noiseImage(c.width, c.height, 3, seed)), c.sky);
    }
    // An image whose pixels fall short of its size is none either.
    textures::DecodedImage cut = noiseImage(48, 8, 3, seed);
    cut.pixels.resize(cut.pixels.size() / 2);
    EXPECT_FALSE(textures::isSkyStrip("sky_cut.tga", cut));
}

TEST(TextureUpload, SkyStripUploadsItsSixFacesWithTheirMipmaps)
{
    render::test::GlTestContext gl;
    if (!gl.ok())
        GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
    std::uint32_t seed = 5;
    for (int components : {3, 4}) {
        SCOPED_TRACE(components);
        const int side = 8;
        textures::DecodedImage image = noiseImage(6 * side, side, components, seed);
        const GLuint atUpload = textures::uploadCubeMap(image);
        textures::buildMipLevels(image);
        // The six faces are halved apart from each other, 8 to 4, 2 and 1, which is 21 texels a
        // face: 378 bytes with three components, 504 with four. buildMipLevels is given no name,
        // so the shape of the strip has to be enough.
        EXPECT_EQ(image.levels.size(), std::size_t(6 * (16 + 4 + 1) * components));
        const GLuint ahead = textures::uploadCubeMap(image);
        const GLenum format = components == 4 ? GL_RGBA : GL_RGB;
        auto texels = [&](GLuint texture, int face, int level, int s) {
            std::vector<std::uint8_t> out(std::size_t(s * s * components));
            glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // GL numbers the six face targets in a row from positive X, so the face index can be
            // added to the first.
            glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, format, GL_UNSIGNED_BYTE, out.data());
            return out;
        };
        for (int face = 0; face < 6; ++face) {
            // Level 0 is the face's square of the strip, row for row.
            std::vector<std::uint8_t> want;
            for (int y = 0; y < side; ++y) {
                // A strip row is six faces wide, so a face's rows lie 6 * side texels apart. Row 1
                // of face 2 starts at texel 48 + 16 = 64, byte 192 with three components.
                const auto row = image.pixels.begin() + (std::ptrdiff_t(y) * 6 * side + face * side) * components;
                want.insert(want.end(), row, row + side * components);
            }
            EXPECT_EQ(texels(atUpload, face, 0, side), want) << "face " << face;
            // Level 1 of each texel is the mean of the 2 x 2 below it.
            const std::vector<std::uint8_t> half = texels(atUpload, face, 1, side / 2);
            for (int k = 0; k < components; ++k) {
                // Only the face's first texel is checked, channel by channel, from texels 0 and 1
                // of rows 0 and 1. Adding 2 before dividing by 4 rounds to nearest: a sum of 61
                // gives 15. The tolerance of 1 allows for another rounding.
                const int sum = want[std::size_t(k)] + want[std::size_t(components + k)] +
                                want[std::size_t(side * components + k)] +
                                want[std::size_t((side + 1) * components + k)];
                EXPECT_NEAR(half[std::size_t(k)], (sum + 2) / 4, 1) << "face " << face;
            }
            // The side runs 8, 4, 2, 1 for levels 0 to 3, and 1 / 2 gives 0, which ends the loop.
            for (int level = 0, s = side; s >= 1; ++level, s /= 2)
                EXPECT_EQ(texels(atUpload, face, level, s), texels(ahead, face, level, s))
                    << "face " << face << " level " << level;
        }
        GLuint names[2] = {atUpload, ahead};
        glDeleteTextures(2, names);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
