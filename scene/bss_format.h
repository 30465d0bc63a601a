// The .BSS scene file as records: five sections (meshes, portals, camera tracks, placement
// dummies, lights), field for field as stored. Strings stay as stored, so a file read and
// written again is the same bytes. The writer is in scene/bss_writer.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"
#include "scene/dummy_kind.h"

namespace velmora::scene {

// One entry i of a mesh's texture tables plus one run of triangles (independent of each other).
struct BssMaterialRecord {
    std::string baseTextureName;  // "None" or empty for none
    std::uint8_t twoSided = 0;
    std::uint8_t hasEnv = 0;
    std::string envTextureName;   // written only when hasEnv != 0
    std::uint8_t hasGlow = 0;
    std::string glowTextureName;  // written only when hasGlow != 0
    std::int32_t first = 0;       // first corner of the run within the mesh
    std::int32_t count = 0;       // corners of the run
    std::int32_t materialIndex = 0;
};

struct BssMeshRecord {
    std::string name;
    std::string parentName;  // "Scene Root" for a room
    std::vector<BssMaterialRecord> materials;
    std::uint8_t hasLightmap = 0;
    std::string lightmapName;  // written only when hasLightmap != 0
    std::vector<math::Vec3> vertices;          // world positions
    std::vector<math::Vec3> faces;             // vertex indices as floats
    std::vector<math::Vec3> texVertices;       // x = u, y = v
    std::vector<math::Vec3> lightmapVertices;  // x = u, y = v
    std::vector<math::Vec3> texFaces;          // texture-vertex indices as floats
    std::vector<math::Vec3> lightmapFaces;     // as many as texFaces; missing ones written as 0
    std::vector<math::Vec3> normals;           // 3 per face; missing ones written as 0
};

struct BssPortalRecord {
    std::string fromRoom, toRoom;
    std::vector<math::Vec3> points;
    std::vector<math::Vec3> triangles;  // point indices as floats
    math::Vec3 normal;
};

struct BssCameraRecord {
    std::vector<math::Vec3> positions;
    std::vector<math::Quat> rotations;  // as stored (the loader conjugates them)
    std::vector<float> fovs;            // radians
};

struct BssDummyRecord {
    std::string name;  // "emit " + effect, "instance " + model + " " + n, "animmodel " + model + " " + n
    std::string parentName;
    std::int32_t kind = kEmitterDummy;
    std::int32_t keyDelay = 0;
    std::vector<math::Vec3> positions;
    std::vector<math::Quat> rotations;  // as many as positions; missing ones written as identity
};

struct BssLightRecord {
    math::Vec3 position;
    math::Vec3 colour;
    float margin = 40.0f;
    float reserved = 1.0f;
    float intensity = 1.0f;
    float range = 0.0f;
    std::vector<std::string> affectedNames;
};

struct BssFile {
    std::vector<BssMeshRecord> meshes;
    std::vector<BssPortalRecord> portals;
    std::vector<BssCameraRecord> cameras;  // keys: positions.size(); rotations and fovs match
    std::vector<BssDummyRecord> dummies;
    std::vector<BssLightRecord> lights;
};

// What readBssRecords found wrong, if anything.
struct BssReadResult {
    bool ok = true;
    std::string error;      // the first problem: where and what
    int completeSections = 0;  // sections read completely (0 to 5)
};

// Reads the records. On a truncated file or a negative count the records read completely
// before the fault are kept (a partly read record is dropped) and the rest is empty.
BssReadResult readBssRecords(std::span<const std::uint8_t> bytes, BssFile& file);

}  // namespace velmora::scene
