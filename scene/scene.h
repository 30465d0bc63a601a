// The loaded scene (.BSS): rooms and their detail meshes with materials and lightmaps, portals,
// camera tracks, placement dummies and lights, linked by name into rooms and their members.
// The render passes read these fields directly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"
#include "scene/model_instance.h"
#include "scene/static_model.h"

namespace velmora::scene {

struct AnimatedModel;  // scene/animated_model.h

inline constexpr int kMaxTextureTableEntries = 319;  // per mesh
// Material runs: a run ends before a triangle that would make it longer than this many
// triangles or wider than this on any axis (world units).
inline constexpr std::uint32_t kMaxRunTriangles = 256;
inline constexpr float kMaxRunExtent = 640.0f;
inline constexpr int kMaxAffectedNames = 39;         // per light
inline const char* const kSceneFileName = "Models/test.BSS";

// A piece of a batch: consecutive triangles lying close together, so the renderer can leave
// out what is outside the view and treat near and far parts apart.
struct MaterialRun {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    math::Vec3 boxMin, boxMax;
};

struct Material {
    std::uint32_t firstVertex = 0;   // first vertex of the run in the VertexStore
    std::uint32_t vertexCount = 0;   // three per triangle
    std::uint32_t materialIndex = 0; // entry of the mesh's texture tables
    std::uint32_t baseTexture = 0, envTexture = 0;
    std::uint8_t hasEnv = 0, hasGlow = 0, additive = 0, twoSided = 0;
    std::uint32_t lightmapTexture = 0;
    std::uint32_t glowTexture = 0;
    std::uint8_t lightmapped = 0;
    std::uint8_t doubledLight = 0;   // the lightmap is stored at half: drawn doubled
    // The base is a sky (a cube map, textures::isSkyStrip): drawn by the direction from the eye,
    // as a sky at infinity seen through the surface, without the lightmap and glow layers.
    std::uint8_t sky = 0;
    math::Vec3 boxMin, boxMax;       // of its vertices in the store
    std::vector<MaterialRun> runs;   // the batch in order, in pieces of kMaxRunTriangles at most
};

struct SceneNode;

struct Portal {
    math::Vec3 centre;  // mean of points
    math::Vec3 normal;  // as stored
    std::vector<math::Vec3> points;
    std::int32_t pointCount = 0;
    std::vector<math::Vec3> triangles;  // index triples into points, stored as floats
    std::int32_t triangleCount = 0;
    std::string fromRoom, toRoom;
    std::uint8_t* targetVisible = nullptr;  // visible byte of the room toRoom names
    SceneNode* target = nullptr;
    std::uint32_t query = 0;                // occlusion query name, 0 when none
    std::uint8_t queryHeld = 0;             // frames its last result has stood in for a query
};

struct CameraTrack {
    // Playback state (owned by the camera controller).
    math::Vec3 position;
    math::Vec3 up;
    math::Vec3 direction;
    math::Quat rotation;
    float fov = 0.0f;         // degrees
    bool finished = false;
    math::Quat startRotation, targetRotation;  // identity at creation
    // Keys, filled by the loader.
    std::int32_t keyCount = 0;
    std::vector<math::Vec3> keyPositions;
    std::vector<math::Quat> keyRotations;  // conjugates of the file's values
    std::vector<float> keyFovs;            // radians, as stored
    std::int32_t keyIndex = 0;
};

struct SceneLight {
    float position[4] = {0, 0, 0, 1};
    math::Vec3 colour;
    float margin = 0.0f;
    float ambient[4] = {0, 0, 0, 0};
    float diffuse[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float reserved = 0.0f;
    float range = 0.0f;
    float intensity = 0.0f;
    std::vector<std::string> affectedNames;  // at most kMaxAffectedNames
    std::int32_t affectedCount = 0;
};

struct SceneNode {
    math::Quat orientation;  // identity at creation
    float keyTime = 0.0f;
    std::uint8_t visible = 0;
    std::uint8_t* parentVisible = nullptr;
    SceneNode* parent = nullptr;  // the node parentVisible belongs to
    std::string name, parentName;
    std::uint32_t lightmapTexture = 0;
    std::uint8_t lightmapped = 0, isInstance = 0, isAnimatedModel = 0, isKeyAnimated = 0;
    std::int32_t keyCount = 0, keyIndex = 0, keyDelay = 0;
    std::vector<math::Vec3> keyPositions;
    std::vector<math::Quat> keyRotations;
    std::uint32_t occlusionQuery = 0;
    std::uint8_t queryHeld = 0;      // frames its last result has stood in for a query
    std::uint8_t seenWithoutQuery = 0;  // the eye was at its box: visible, no query issued
    std::unique_ptr<ModelInstance> instance;        // isInstance only
    std::shared_ptr<AnimatedModel> animatedModel;   // isAnimatedModel only
    std::string modelName;                          // instances and animated models: the model placed
    math::Vec3 position;  // box centre, or the placement point
    float radius = 0.0f;
    math::Vec3 size;
    math::Vec3 boxMax, boxMin;
    std::uint8_t unprocessed = 1;
    std::uint8_t isRoom = 0;
    std::vector<std::uint8_t*> members;  // visible bytes of the nodes and dummies in this room
    std::vector<Material*> materials;    // draw order
    std::vector<Portal*> portals;        // leading out of this room
    std::vector<SceneLight*> lights;     // lights of this node
};

struct Scene {
    std::vector<SceneNode*> nodes;     // draw order
    std::vector<SceneNode*> rooms;
    std::vector<SceneNode*> objects;
    std::vector<SceneNode*> drawList;  // rebuilt every frame by the visibility pass
    std::vector<CameraTrack*> cameras;
    std::vector<Portal*> portals;
    std::vector<ModelDummy*> dummies;  // placement dummies that stay dummies (emitters)
    std::vector<SceneLight*> lights;
    SceneNode* visibilityMesh = nullptr;  // the mesh named "vismesh"
    std::int32_t currentCamera = 0;
    std::uint8_t useOcclusionQueries = 0;  // set by the renderer as it prepares the scene
    std::vector<std::int32_t> cameraBag;   // filled by the renderer as the tour starts
    std::uint32_t vertexBuffer = 0;       // set by the renderer's upload

    // Ownership of everything listed above.
    std::vector<std::unique_ptr<SceneNode>> ownedNodes;
    std::vector<std::unique_ptr<Material>> ownedMaterials;
    std::vector<std::unique_ptr<Portal>> ownedPortals;
    std::vector<std::unique_ptr<CameraTrack>> ownedCameras;
    std::vector<std::unique_ptr<ModelDummy>> ownedDummies;
    std::vector<std::unique_ptr<SceneLight>> ownedLights;

    bool malformed = false;  // the file was truncated or inconsistent; loaded as far as it was sound
    std::string error;       // what was wrong with it
};

extern Scene gScene;

// How a load behaves around its data. Loading builds data only: the renderer names the queries,
// uploads the vertices and starts the tour afterwards.
struct SceneLoadOptions {
    bool showMessages = true;    // message box on a malformed scene
    bool animatedModels = true;  // load the animated models the dummies place (tools leave them out)
};

// Reads "Models/test.BSS" from the media store and builds scene; a missing file is an empty
// scene, a file of no bytes a malformed one.
void loadScene(Scene& scene, const SceneLoadOptions& options = {});
// The same over bytes in memory; present false loads a missing file (no bytes, no report).
void loadSceneBytes(Scene& scene, std::span<const std::uint8_t> bytes, const SceneLoadOptions& options,
                    const std::string& fileName = kSceneFileName, bool present = true);

// The model placed by a dummy name: the text after the first blank, cut before its last blank.
std::string placedModelName(const std::string& dummyName);

}  // namespace velmora::scene
