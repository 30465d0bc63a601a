// Render's part of the run: the scene made ready to draw after loading, the scene pass and what it
// found in view, and the present (the camera-cut snapshot is in render/screen_effects.h). The frame itself is put together by
// the shell (app/frame.cpp), which calls these in order with the other passes between.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "math/quat.h"
#include "math/vec3.h"
#include "scene/scene.h"

namespace velmora::render {

// What the context offers the scene (after the command line's --no-vbo and --no-occlusion).
struct SceneFeatures {
    bool occlusionQueries = false;
    bool vertexBuffers = false;
};

// After loading: the query names (with occlusion queries), the vertex-buffer upload (with vertex
// buffers), then the tour's start with the shared generator seeded: every track in the bag, the
// first one picked, or firstTrack (--camera N) when it names one.
void prepareScene(scene::Scene& scene, const SceneFeatures& features, std::optional<int> firstTrack);

// An armed emitter the pass found in view: its effect's name and where it was when found.
struct EmitterInView {
    std::string_view effectName;  // the dummy's short name; valid while the scene is
    math::Vec3 position;
    math::Quat rotation;
};

// The scene pass: every node reset, then fog, culling, this frame's camera step and view, the
// key-animated nodes, visibility (portal walk or occlusion queries) and the visible nodes. Hands
// back the emitters it found in view, in the order found (valid until the next pass).
std::span<const EmitterInView> drawScenePass(scene::Scene& scene);

// Presents the frame: identity model-view, then the swap.
void presentFrame();

}  // namespace velmora::render
