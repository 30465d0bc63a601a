// How a surface looks: the material passes over the shared vertex store, the
// dynamic lights of a node, sphere-mapped reflections and the linear fog.
#pragma once

#include "platform/gl_api.h"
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

// What one batch draws this frame. joined: ranges drawn in one pass with every layer of the
// batch on further texture units (the caller found no fog reaching them, and
// layersCanJoinBase said yes); layered: ranges drawn in the
// separate passes. Ranges left out are not drawn (outside the view).
struct MaterialDraw {
    std::vector<DrawRange> joined, layered;
};

// Whether the batch's layers may be laid in its base pass, each on a texture unit of its own in
// the order of the separate passes: the glow added as its square, the lightmap multiplied, the
// reflection (sphere-mapped) added as its square. That holds for an opaque base under opaque
// layers (no layer fragment fails the alpha test) where the context has the units and the
// multiply-add combiner; the sums are then taken before the frame buffer rounds them, within a
// step of the separate form. Only where no fog falls: the separate passes fog each layer on its
// own, which one pass cannot repeat. Where an earlier surface lies at exactly the
// batch's depth, the separate passes change that surface's pixels as well; the joined form
// draws the batch's own once.
bool layersCanJoinBase(const scene::Material& material);

// Layers joined to a base pass on texture units: whether the context has `count` units (the
// base's among them) and the multiply-add combiner; a unit (1 or more) that adds the square of
// its texel, as a layer blended (GL_SRC_COLOR, GL_ONE) over the base adds it, sphere-mapped or
// at the base coordinates of the bound vertex store; and units 1 ... count - 1 switched off again
// (unit 0 selected after each).
bool canAddSquareLayers(int count);
void addSquareLayerUnit(int unit, std::uint32_t texture, bool sphereMapped);
void releaseLayerUnits(int count);

// The active unit multiplies its texel by `other` (GL_PREVIOUS, GL_PRIMARY_COLOR) and doubles it:
// light stored at half drawn at its strength; end... puts the unit back to plain modulate.
void doubledModulateUnit(GLenum other);
void endDoubledModulateUnit();

// Draws one batch in its passes: base, additive, glow, lightmap, reflection.
// Expects the vertex store bound with the texture array at the base coordinates, and joined
// ranges only for a batch layersCanJoinBase allows.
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
