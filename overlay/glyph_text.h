// Text from the sixteen glyph textures: layout in overlay coordinates and drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::overlay {

// The characters the overlay can show, in the order of their glyph images.
inline constexpr std::string_view kGlyphString = "0123456789amp:. ";

inline constexpr float kGlyphHalfWidth = 0.04f;
inline constexpr float kGlyphHalfHeight = 0.053f;
inline constexpr float kGlyphAdvance = 0.0425f;
inline constexpr float kPointShift = 0.03125f;
inline constexpr float kPointAdvanceFactor = 0.6f;

struct GlyphSet {
    std::array<std::uint32_t, 16> textures{};
    std::array<std::uint8_t, 256> index{};  // character -> position in kGlyphString; others 0
};

extern GlyphSet gGlyphs;

// One glyph quad of a laid-out text.
struct GlyphPlacement {
    float x;
    float y;
    int glyph;  // position in kGlyphString
};

// Where drawGlyphText puts each character of text when it starts at (x, y).
std::vector<GlyphPlacement> layoutGlyphText(const GlyphSet& glyphs, float x, float y, std::string_view text);
// The same into placements, reusing its storage.
void layoutGlyphText(const GlyphSet& glyphs, float x, float y, std::string_view text,
                     std::vector<GlyphPlacement>& placements);

// Fills the index from the glyph string (no GL needed).
void buildGlyphIndex(GlyphSet& glyphs);

// Loads the sixteen glyph textures through the texture manager and builds the index.
void loadGlyphs();

void drawGlyphText(float x, float y, std::string_view text, float alpha = 1.0f);

}  // namespace velmora::overlay
