// Sprite reach: the texels outside each centred square, measured once per sprite texture.
#include "effects/sprite_reach.h"

#include "platform/gl_api.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::effects {

namespace {

// Half a step of an 8-bit frame buffer, with room for the rasteriser's rounding.
constexpr float kInvisible = 0.4f / 255.0f;

}  // namespace

SpriteReach measureSpriteReach(std::uint32_t texture, const std::uint8_t* rgba, int width, int height)
{
    SpriteReach reach;
    reach.texture = texture;
    if (!rgba || width <= 0 || height <= 0)
        return reach;
    reach.measured = true;
    // A texel within the filter's reach of the kept square can still be sampled inside it: one
    // and a half texels of the finest level, and the footprint of the coarser levels down to a
    // sprite of about eight pixels (a sixteenth of the quad).
    const float margin = 1.0f / 16.0f + 1.5f / float(std::min(width, height));
    for (int y = 0; y < height; ++y) {
        const float dy = std::fabs((float(y) + 0.5f) / float(height) - 0.5f);
        for (int x = 0; x < width; ++x) {
            const float dx = std::fabs((float(x) + 0.5f) / float(width) - 0.5f);
            const std::uint8_t* t = rgba + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            const float alpha = float(t[3]) / 255.0f;
            const float added = float(std::max({t[0], t[1], t[2]})) / 255.0f * alpha;
            // Outside the square of half-size h where it lies beyond h - margin.
            const float d = std::max(dx, dy) + margin;
            for (int k = 1; k < kReachSteps; ++k) {
                if (d <= 0.5f * float(k) / float(kReachSteps))
                    break;
                reach.added[std::size_t(k)] = std::max(reach.added[std::size_t(k)], added);
                reach.blended[std::size_t(k)] = std::max(reach.blended[std::size_t(k)], alpha);
            }
        }
    }
    return reach;
}

SpriteReach readSpriteReach(std::uint32_t texture)
{
    if (texture == 0)
        return SpriteReach{texture};
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return SpriteReach{texture};
    std::vector<std::uint8_t> texels(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return measureSpriteReach(texture, texels.data(), width, height);
}

float keptSpriteScale(const SpriteReach& reach, std::int32_t blendSource, std::int32_t blendDest, float alpha)
{
    if (!reach.measured || blendSource != GL_SRC_ALPHA || !(alpha >= 0.0f))
        return 1.0f;
    const bool added = blendDest == GL_ONE;
    if (!added && blendDest != GL_ONE_MINUS_SRC_ALPHA)
        return 1.0f;
    const std::array<float, kReachSteps>& outside = added ? reach.added : reach.blended;
    for (int k = 1; k < kReachSteps; ++k)
        if (outside[std::size_t(k)] * alpha < kInvisible)
            return float(k) / float(kReachSteps);
    return 1.0f;
}

}  // namespace velmora::effects
