// Camera-cut cross-fade: the snapshot of the last view and the quad that dissolves it.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

// The camera-cut cross-fade: the camera asks for a snapshot, the frame takes it and the
// quad dissolves it; the main loop's prologue lowers the alpha every frame.
struct ScreenEffects {
    float crossfadeAlpha = 0.0f;
    bool snapshotRequested = false;
};
extern ScreenEffects gScreenEffects;

// Renders the previous frame's visible nodes (and particles above 20 frames per second) into
// the square snapshot texture and restarts the cross-fade at 1.2.
void takeSnapshot(scene::Scene& scene);

// Queues the full-screen snapshot quad with the current cross-fade alpha.
void queueCrossfadeQuad();

// Connects both to the frame.
void installScreenEffectHooks();

}  // namespace velmora::render
