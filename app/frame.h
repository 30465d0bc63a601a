// The frame of a run with a scene, listed pass by pass: snapshot, scene pass, particles,
// cross-fade, overlay, swap.
#pragma once

namespace velmora::app {

// Draws and presents one frame of the global scene; the main loop has begun it (beginFrame).
void drawSceneFrame();

}  // namespace velmora::app
