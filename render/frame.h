// One frame, after the main loop's clear and prologue: camera-cut snapshot, scene pass (fog,
// camera, node keys, visibility, visible nodes), particles, cross-fade, overlay, swap.
#pragma once

namespace velmora::render {

// Draws and presents one frame of the global scene (the main loop has begun it).
void renderFrame();

}  // namespace velmora::render
