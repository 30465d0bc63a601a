// The part of the screen through which each room can be seen this frame: the whole screen for
// the rooms the camera stands in, and for a room behind a portal the screen rectangle of the
// doorway (the portal's outline, and the room's box where it reaches in front of the portal's
// plane), within the rectangle of the room it is seen from. The node pass and the query pass
// draw each room's nodes inside its rectangle with the scissor test, so that what the walls in
// front hide is never rasterised.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

// A rectangle in normalised device coordinates (-1 to 1 on both axes); empty when x0 >= x1 or
// y0 >= y1.
struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
};

// This frame's rectangles for the visible rooms, from the current camera; call after the walk
// has marked the visible rooms.
void computeRoomRects(scene::Scene& scene);

// The rectangle of a node's room (the whole screen for a node in no room or in a room without
// one this frame).
ScreenRect roomRectOf(const scene::SceneNode& node);

// Scissor state for a pass: begin reads the viewport the rectangles map onto, apply selects a
// node's rectangle (switching the test off for the whole screen), end switches the test off.
void beginRoomScissor();
void applyRoomScissor(const scene::SceneNode& node);
void endRoomScissor();

}  // namespace velmora::render
