// One frame, after the main loop's clear and prologue: camera-cut snapshot, scene pass (fog, camera, node
// keys, visibility, visible nodes), particles, cross-fade, overlay, swap.
#pragma once

#include "scene/scene.h"

#include <cstddef>

namespace velmora::render {

// Draws and presents one frame of the global scene (the main loop has begun it).
void renderFrame();

// Fog, camera, node key animation, visibility and the visible nodes.
void drawScene(scene::Scene& scene);

// Draws the nodes of drawList with the current camera.
void drawVisibleNodes(scene::Scene& scene);

// Selects the vertex store (array buffer or client memory) for the vertex, normal
// and texture-coordinate arrays, and releases it.
void bindVertexStore(const scene::Scene& scene);
void unbindVertexStore(const scene::Scene& scene);

// Points the texture-coordinate array at a byte offset of the bound vertex store.
void pointTexCoordArray(std::size_t offset);

// Every node unprocessed and not visible.
void resetVisibility(scene::Scene& scene);

// The frame step of the frame clock, and the camera-cut snapshot request.
float frameStep();
bool& snapshotRequestFlag();

}  // namespace velmora::render
