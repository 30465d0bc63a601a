// The 2-D overlay pass: screen quads, frame rate, clock; the textured-quad primitive.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::overlay {

// Saves both matrices and sets the 2-D drawing state (identity matrices, no depth test).
void beginOverlay2D();

// Leaves the 2-D state: blend and alpha test off, depth test and culling on, matrices restored.
void endOverlay2D();

// One quad centred at (cx, cy) with the whole texture on it, its alpha scaled by alpha; a
// negative half-height flips it.
void drawTexturedQuad(float cx, float cy, float halfWidth, float halfHeight, std::uint32_t texture,
                      float alpha = 1.0f);

// The frame-rate text, formatted as a default output stream formats a float.
std::string frameRateText(float framesPerSecond);

// The overlay pass: queued screen quads, frame rate and clock; the last drawing of a frame. The
// texts are drawn at textAlpha, so that they fade in with the picture at the start.
void drawOverlay(float textAlpha = 1.0f);

inline constexpr float kFrameRateX = -0.95f;
inline constexpr float kFrameRateY = 0.92f;

}  // namespace velmora::overlay
