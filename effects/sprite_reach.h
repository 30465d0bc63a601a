// How far from its centre a sprite still shows: a quad shrunk about its centre, with its texture
// coordinates shrunk alike, draws the same pixels wherever the texels it leaves out would have
// added less than half a step of the frame buffer. Faint sprites (a glow fading in, a halo at a
// tenth of its strength) then rasterise a fraction of their square.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::effects {

inline constexpr int kReachSteps = 16;

// For k = 1 ... kReachSteps - 1, the largest texel value outside the centred square of half-size
// k / kReachSteps of the quad's (and within the filter's reach of its edge, on every mip level a
// sprite of a few pixels or more uses), 0 ... 1: of colour times alpha for added sprites
// (GL_SRC_ALPHA, GL_ONE), of alpha for blended ones (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
struct SpriteReach {
    std::uint32_t texture = 0;
    bool measured = false;  // false: nothing known, every sprite is drawn whole
    std::array<float, kReachSteps> added{}, blended{};
};

// From the texture's RGBA texels, rows of width pixels.
SpriteReach measureSpriteReach(std::uint32_t texture, const std::uint8_t* rgba, int width, int height);

// From the bound GL texture's level 0; not measured without a context or texels.
SpriteReach readSpriteReach(std::uint32_t texture);

// The scale about its centre that a sprite of vertex alpha `alpha` (its colour white) may be
// drawn at: the smallest step whose texels left out add less than half a step of 8 bits; 1 for
// other blend functions and sprites not measured.
float keptSpriteScale(const SpriteReach& reach, std::int32_t blendSource, std::int32_t blendDest, float alpha);

}  // namespace velmora::effects
