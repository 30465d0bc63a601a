// Calls the frame makes into subsystems drawn on top of the scene (particles,
// screen-space effects, overlay). Each is set by its subsystem at start-up and
// skipped while it is not set.
#pragma once

#include <functional>

#include "scene/scene.h"

namespace velmora::render {

struct FrameHooks {
    std::function<void(scene::ModelDummy& dummy)> spawnEffect;  // emitter armed and in view
    std::function<void(float frameStep)> updateParticles;
    std::function<void()> drawParticles;
    std::function<void(scene::Scene& scene)> takeSnapshot;      // camera-cut picture
    std::function<void()> queueCrossfadeQuad;
    std::function<void()> drawOverlay;                          // screen quads, fps, clock
};

extern FrameHooks gFrameHooks;

}  // namespace velmora::render
