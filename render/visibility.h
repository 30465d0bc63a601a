// Which scene nodes are drawn this frame: the room-and-portal walk by view frustum
// or by the occlusion queries of the previous frame, the emitters in view, the query names,
// and the upload of the shared vertex store into an array buffer.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

constexpr float kPortalPointRadius = 35.0f;
constexpr float kPortalCubeHalfSize = 175.0f;
constexpr float kPortalNarrowDistance = 260.0f;
constexpr float kNarrowFov = 30.0f;
constexpr float kNarrowAspect = 1.333f;
constexpr float kEmitterRadius = 175.0f;

// True when the point lies strictly inside the node's box on all three axes.
bool insideBox(const scene::SceneNode& node, const math::Vec3& p);

// The room a node belongs to: the node itself or its nearest room ancestor within eight levels;
// null when there is none.
const scene::SceneNode* roomOf(const scene::SceneNode& node);

// Frustum variant: walks the rooms through the portals in view, narrowing the view
// toward distant portals; culls instances by their cube; arms emitters; draws.
void visibilityWithFrustum(scene::Scene& scene);

// Query variant: portals and instances use the query results of the previous frame;
// draws, then issues the queries for the next frame.
void visibilityWithQueries(scene::Scene& scene);

// The frustum variant's walk from one room.
void walkRoom(scene::Scene& scene, scene::SceneNode& room);

// Notes the armed emitters (scene::kEmitterDummy) in view and disarms every dummy.
void emitterStep(scene::Scene& scene);

// Rebuilds drawList from the visible nodes: the opaque scene meshes room by room, nearest room
// first, then the rest, each in node order.
void rebuildDrawList(scene::Scene& scene);

// One occlusion query name for every portal and every object (not the rooms).
void nameOcclusionQueries(scene::Scene& scene);

// Uploads the vertex store into one static array buffer (scene.vertexBuffer).
void uploadVertexStore(scene::Scene& scene);

// Room for the portal walks' stack, made while the scene is prepared.
void reservePortalWalks(const scene::Scene& scene);

}  // namespace velmora::render
