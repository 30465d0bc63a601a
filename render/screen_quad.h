// The screen-quad queue: 2-D quads queued during a frame (start-up fade, cross-fade) and drawn
// in queue order by the overlay pass, which then empties the queue.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::render {

struct ScreenQuad {
    float x = 0.0f, y = 0.0f;                  // centre, overlay coordinates (-1..1, y up)
    float halfWidth = 0.0f, halfHeight = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t blendSource = 0, blendDest = 0;
    std::uint32_t texture = 0;
};

extern std::vector<ScreenQuad> gScreenQuads;

void queueScreenQuad(float x, float y, float halfWidth, float halfHeight, float red, float green,
                     float blue, float alpha, std::uint32_t texture, std::int32_t blendSource,
                     std::int32_t blendDest);

// One quad over the rectangle with the whole bound texture on it, t = 0 along the bottom edge.
void drawTexturedRect(float left, float bottom, float right, float top);

// Draws every queued quad in order with blending on, then empties the queue. Runs inside the
// overlay's 2-D state.
void drawScreenQuads();

}  // namespace velmora::render
