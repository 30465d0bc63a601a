// How a surface looks: the material passes over the shared vertex store, the
// dynamic lights of a node, sphere-mapped reflections and the linear fog.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

constexpr float kFogStart = 2720.0f;
constexpr float kFogEnd = 12600.0f;
constexpr float kFogDensity = 1e-5f;

// Draws one batch in its passes: base, additive, glow, lightmap, reflection.
// Expects the vertex store bound with the texture array at the base coordinates.
// lightmapMayJoinBase: no fog reaches the batch and the caller allows it; a lightmap under an
// opaque base without glow is then applied in the base pass on the second texture unit, which
// gives the same pixels (fog would grey the two layers separately).
void drawMaterial(const scene::Material& material, bool lightmapMayJoinBase = false);

// Binds the node's lights to OpenGL lights 0, 1, ... and enables lighting.
void bindNodeLights(const scene::SceneNode& node);

// Disables the lights bindNodeLights enabled; lighting stays enabled.
void releaseNodeLights(const scene::SceneNode& node);

// Sphere-map texture-coordinate generation for S and T (R enabled along with them).
void enableSphereMapping();

// Linear grey fog for the scene pass.
void setupFog();

}  // namespace velmora::render
