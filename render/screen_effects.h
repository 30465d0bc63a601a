// Camera-cut cross-fade: the snapshot of the last view and the quad that dissolves it.
#pragma once

#include <span>

#include "render/frame.h"
#include "scene/scene.h"

namespace velmora::render {

// The camera-cut cross-fade: the camera asks for a snapshot, the frame takes it and the
// quad dissolves it; the main loop's prologue lowers the alpha every frame.
struct ScreenEffects {
    float crossfadeAlpha = 0.0f;
    bool snapshotRequested = false;
};
extern ScreenEffects gScreenEffects;

// The camera cut in two steps around the particles (drawn between them above 20 frames per
// second): the previous frame's visible nodes into the snapshot's viewport, handing back the
// emitters that drawing found in view; then the copy into the snapshot texture (square, or the
// screen's size), the cross-fade restarted at 1.2 and the screen's viewport back.
std::span<const EmitterInView> drawSnapshotNodes(scene::Scene& scene);
void captureSnapshot();

// Queues the full-screen snapshot quad with the current cross-fade alpha.
void queueCrossfadeQuad();

}  // namespace velmora::render
