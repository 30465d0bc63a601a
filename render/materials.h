// How a surface looks: the material passes over the shared vertex store, the
// dynamic lights of a node, sphere-mapped reflections and the linear fog.
#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <vector>

namespace velmora::render {

constexpr float kFogStart = 2720.0f;
constexpr float kFogEnd = 12600.0f;
constexpr float kFogDensity = 1e-5f;

// A range of the vertex store: first vertex and vertex count.
struct DrawRange {
    std::uint32_t first = 0, count = 0;
};

// What one batch draws this frame. joined: ranges whose lightmap is applied in the base pass
// on the second texture unit (the caller found no fog reaching them, and
// lightmapCanJoinBase said yes); layered: ranges drawn in the separate passes. Ranges left out
// are not drawn (outside the view).
struct MaterialDraw {
    std::vector<DrawRange> joined, layered;
};

// Whether the batch's lightmap may be applied in its base pass: an opaque lightmap under an
// opaque base without glow multiplies the frame buffer by the same factor in either form,
// where no fog falls (fog would grey the two layers separately). The one other difference:
// where an earlier surface lies at exactly the batch's depth, the separate pass darkens that
// surface's pixels as well; the joined form lights them once.
bool lightmapCanJoinBase(const scene::Material& material);

// Draws one batch in its passes: base, additive, glow, lightmap, reflection.
// Expects the vertex store bound with the texture array at the base coordinates, and joined
// ranges only for a batch lightmapCanJoinBase allows.
void drawMaterial(const scene::Material& material, const MaterialDraw& draw);

// The whole batch in the separate passes.
void drawMaterial(const scene::Material& material);

// Binds the node's lights to OpenGL lights 0, 1, ... and enables lighting.
void bindNodeLights(const scene::SceneNode& node);

// Disables the lights bindNodeLights enabled; lighting stays enabled.
void releaseNodeLights(const scene::SceneNode& node);

// Sphere-map texture-coordinate generation for S and T (R enabled along with them).
void enableSphereMapping();

// Linear grey fog for the scene pass.
void setupFog();

}  // namespace velmora::render
