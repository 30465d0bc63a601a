// Calls the frame makes into subsystems drawn on top of the scene (particles,
// screen-space effects, overlay). Each is set by its subsystem at start-up and
// skipped while it is not set.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

struct FrameHooks {
    void (*spawnEffect)(scene::ModelDummy& dummy) = nullptr;     // emitter armed and in view
    void (*updateParticles)(float frameStep) = nullptr;
    void (*drawParticles)() = nullptr;
    void (*takeSnapshot)(scene::Scene& scene) = nullptr;          // camera-cut picture
    void (*queueCrossfadeQuad)() = nullptr;
    void (*drawOverlay)() = nullptr;                              // screen quads, fps, clock
};

extern FrameHooks gFrameHooks;

}  // namespace velmora::render
