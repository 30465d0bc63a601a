// The frame's passes and the vertex-store binding, for the renderer's own files (the rest of
// the program draws through render/frame.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include <span>

#include "render/frame.h"
#include "scene/scene.h"
#include "scene/vertex_store.h"

namespace velmora::render {

// The attribute layout of the vertex store's SceneVertex, for the array pointers.
constexpr int kVertexStride = sizeof(scene::SceneVertex);
constexpr std::size_t kNormalOffset = offsetof(scene::SceneVertex, normal);
constexpr std::size_t kTexCoordOffset = offsetof(scene::SceneVertex, u);
constexpr std::size_t kLightmapTexCoordOffset = offsetof(scene::SceneVertex, lightmapU);

// Fog, camera, node key animation, visibility and the visible nodes.
void drawScene(scene::Scene& scene);

// Draws the nodes of drawList with the current camera.
void drawVisibleNodes(scene::Scene& scene);

// Selects the vertex store (array buffer or client memory) for the vertex, normal
// and texture-coordinate arrays, and releases it.
void bindVertexStore(const scene::Scene& scene);
void unbindVertexStore(const scene::Scene& scene);

// Points the vertex, normal and texture-coordinate arrays at the store's layout: within the
// bound array buffer, or in the store's memory.
void pointVertexArrays(bool inBuffer);

// Points the texture-coordinate array at a byte offset of the bound vertex store.
void pointTexCoordArray(std::size_t offset);

// The emitters in view of the pass being drawn: emptied as a pass starts, noted as the walk and
// the instance draws find them.
void clearEmittersInView();
void noteEmitterInView(const scene::ModelDummy& dummy);
std::span<const EmitterInView> emittersInView();

// Every node unprocessed and not visible.
void resetVisibility(scene::Scene& scene);

// The frame step of the frame clock, and the camera-cut snapshot request.
float frameStep();
bool& snapshotRequestFlag();

}  // namespace velmora::render
