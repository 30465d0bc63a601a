// Glyph text: sixteen textured quads, one per character, from the second media archive.
#include "overlay/glyph_text.h"

#include "overlay/overlay.h"
#include "textures/texture_manager.h"

namespace velmora::overlay {

GlyphSet gGlyphs;

namespace {

// One buffer for every text of every frame, given its room when the glyphs load: the texts may
// first be drawn long after the first frames (they fade in with the picture).
constexpr std::size_t kLongestText = 64;
std::vector<GlyphPlacement> gPlacements;

// The order has to match kGlyphString, since a character's position there picks the texture here:
// 'a' is 10, ':' is 13 and the space is 15.
constexpr const char* kGlyphImages[16] = {
    "Textures/tex_sym_0.tga", "Textures/tex_sym_1.tga", "Textures/tex_sym_2.tga",
    "Textures/tex_sym_3.tga", "Textures/tex_sym_4.tga", "Textures/tex_sym_5.tga",
    "Textures/tex_sym_6.tga", "Textures/tex_sym_7.tga", "Textures/tex_sym_8.tga",
    "Textures/tex_sym_9.tga", "Textures/tex_sym_a.tga", "Textures/tex_sym_m.tga",
    "Textures/tex_sym_p.tga", "Textures/tex_sym_colon.tga", "Textures/tex_sym_point.tga",
    "Textures/tex_sym_space.tga",
};

}  // namespace

void buildGlyphIndex(GlyphSet& glyphs)
{
    // Characters outside the glyph string keep index 0 and so show as the digit 0. The casts to
    // unsigned char keep bytes above 127 from becoming negative indices.
    glyphs.index.fill(0);
    for (std::size_t i = 0; i < kGlyphString.size(); ++i)
        glyphs.index[static_cast<unsigned char>(kGlyphString[i])] = static_cast<std::uint8_t>(i);
}

std::vector<GlyphPlacement> layoutGlyphText(const GlyphSet& glyphs, float x, float y, std::string_view text)
{
    std::vector<GlyphPlacement> placements;
    layoutGlyphText(glyphs, x, y, text, placements);
    return placements;
}

void layoutGlyphText(const GlyphSet& glyphs, float x, float y, std::string_view text,
                     std::vector<GlyphPlacement>& placements)
{
    placements.clear();
    float cursor = 0.0f;
    for (char ch : text) {
        // A point is drawn 0.03125 further left, close to the character before it, and then
        // advances by 0.0425 - 0.6 * 0.03125 = 0.02375 instead of 0.0425.
        float shift = ch == '.' ? kPointShift : 0.0f;
        placements.push_back({cursor + x - shift, y, glyphs.index[static_cast<unsigned char>(ch)]});
        cursor = cursor + (kGlyphAdvance - kPointAdvanceFactor * shift);
    }
}

void loadGlyphs()
{
    for (int i = 0; i < 16; ++i)
        gGlyphs.textures[i] = textures::gTextureManager.getTexture(kGlyphImages[i], -1);
    buildGlyphIndex(gGlyphs);
    gPlacements.reserve(kLongestText);
}

void drawGlyphText(float x, float y, std::string_view text, float alpha)
{
    layoutGlyphText(gGlyphs, x, y, text, gPlacements);
    for (const GlyphPlacement& p : gPlacements)
        drawTexturedQuad(p.x, p.y, kGlyphHalfWidth, kGlyphHalfHeight, gGlyphs.textures[p.glyph], alpha);
}

}  // namespace velmora::overlay
