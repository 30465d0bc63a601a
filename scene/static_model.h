// Static models (.BSM): a small tree of textured triangle meshes per file, loaded once per model
// name by the ModelManager, with their corners appended to the VertexStore.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"
#include "scene/dummy_kind.h"

namespace velmora::scene {

struct ModelInstance;

struct ModelCorner {
    math::Vec3 position;  // relative to the sub-mesh pivot
    math::Vec3 normal;    // as stored, not normalised
    float u = 0.0f, v = 0.0f;
};

struct ModelTriangle {
    ModelCorner corners[3];
};

struct SubMesh {
    std::vector<ModelTriangle> triangles;
    std::vector<math::Vec3> vertices;  // raw positions of the file
    math::Vec3 pivot;
    // Material block, copied into every instance node.
    std::uint8_t hasEnv = 0;
    std::uint8_t hasGlow = 0;
    float uScroll = 0.0f, vScroll = 0.0f;
    std::uint32_t baseTexture = 0, envTexture = 0, glowTexture = 0;
    // The texture names as read (after the string rule), for inspection.
    std::string baseTextureName, envTextureName, glowTextureName;
    std::string name, parentName;
    std::int32_t faceCount = 0, vertexCount = 0;
    std::uint32_t firstVertex = 0, endVertex = 0;  // corners occupy [firstVertex, endVertex)
    std::vector<std::uint32_t> indices;           // firstVertex .. endVertex - 1
    std::uint8_t attached = 0;                    // 0 when parentName is exactly "Scene Root"
};

// A model's helper point; the scene's placement dummies use the same record and add keys.
struct ModelDummy {
    std::string name;        // e.g. "emit steam01"
    std::string shortName;   // after the first blank; the whole name without one
    std::string parentName;
    std::int32_t kind = 0;   // a DummyKind
    math::Vec3 position;
    math::Quat rotation;
    math::Vec3 worldPosition;
    // Scene dummies only.
    std::int32_t keyDelay = 0;
    std::int32_t keyCount = 0;
    std::vector<math::Vec3> keyPositions;
    std::vector<math::Quat> keyRotations;
    std::uint8_t visible = 0;  // an emitter's armed flag; room members point here
};

struct StaticModel {
    std::string name;  // exact bytes it was requested by, e.g. "firepillar "
    std::vector<SubMesh> subMeshes;
    std::vector<ModelDummy> dummies;
    math::Vec3 extent;  // 2 * (max - min) of the vertex positions
    std::int32_t subMeshCount = 0;
    bool malformed = false;  // the file was truncated or inconsistent and loaded as empty
    std::string error;       // what was wrong with it
};

inline constexpr int kMaxModels = 40;

struct ModelManager {
    std::array<StaticModel, kMaxModels> models;
    std::int32_t count = 0;

    // Fills instance from the model called name, loading it on first request. Returns the
    // model, or null when the table is full (the instance is then left empty).
    const StaticModel* getInstance(const std::string& name, ModelInstance& instance);
    // Loads "Models/" + name + ".BSM" into the next free slot; null when all 40 are used.
    StaticModel* loadModel(const std::string& name);
    // The loaded model of that exact name, or null.
    const StaticModel* find(const std::string& name) const;
    void release();
};

extern ModelManager gModelManager;

// Sets model.name, then reads "Models/" + name + ".BSM" from the media store into it.
void parseModel(StaticModel& model, const std::string& name);
// The same over bytes in memory (fileName names the file in the log line of a malformed file).
// Returns false when the file was malformed: the model then has no sub-meshes and no dummies.
bool parseModelBytes(StaticModel& model, std::span<const std::uint8_t> bytes, const std::string& fileName);
// Appends the model's corners to the VertexStore and fills firstVertex, endVertex and indices.
void appendModelVertices(StaticModel& model);

// The text after the first blank of name; the whole name when it has none.
std::string shortNameOf(const std::string& name);

}  // namespace velmora::scene
