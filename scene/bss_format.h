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

// The light the lightmaps were baked with, an optional block after the lights (tag "LGT1"):
// what an export writes as the file's lamps, windows and glowing surfaces, and the baked light of
// the placed models that never move, which the saver draws instead of their GL lights.
struct BssBakedLamp {  // one per light record, in the same order
    std::uint8_t baked = 1;  // 0: the light is only the GL light of the placed models
    float candela = 0;
    float radius = 0;        // soft-shadow sphere, units
    math::Vec3 direction;    // a spot's axis; zero: all round
    float outerCos = 0.5f;   // cosine of the cone's half angle
    float blend = 0.15f;     // share of the cone over which its edge softens
    float spill = 0;         // share of the light outside the cone
    std::string room;
};

struct BssBakedWindow {  // an area light of the bake, not drawn; shines along cross(edgeU, edgeV)
    math::Vec3 corner, edgeU, edgeV, colour;
    float radiance = 0;
    std::string room;
};

struct BssGlowRecord {  // the radiance a glowing surface lit the bake with
    std::string name;   // a scene mesh, or "MODEL/PART" for a part of a model
    math::Vec3 radiance;
};

struct BssPlacedLight {  // the baked light of a placed model that never moves
    std::string dummy;   // the instance dummy's name
    // Per sub-mesh of its model, in file order: the light of each corner (3 per face) as RGB bytes
    // in the lightmaps' encoding; empty: that sub-mesh keeps its GL lights (a part that moves).
    std::vector<std::vector<std::uint8_t>> subMeshes;
};

struct BssBakedLight {
    bool present = false;
    // The lightmaps and the placed models' light are stored at half and drawn doubled (light up to
    // 2.2 stops above white before it clips); tag "LGT2". Without it they are drawn as stored.
    bool doubled = false;
    std::vector<BssBakedLamp> lamps;
    std::vector<BssBakedWindow> windows;
    std::vector<BssGlowRecord> glows;
    std::vector<BssPlacedLight> placed;
};

inline constexpr std::int32_t kBakedLightTag = 0x3154474c;         // "LGT1"
inline constexpr std::int32_t kDoubledBakedLightTag = 0x3254474c;  // "LGT2": a flags byte follows

struct BssFile {
    std::vector<BssMeshRecord> meshes;
    std::vector<BssPortalRecord> portals;
    std::vector<BssCameraRecord> cameras;  // keys: positions.size(); rotations and fovs match
    std::vector<BssDummyRecord> dummies;
    std::vector<BssLightRecord> lights;
    BssBakedLight bakedLight;
};

// What readBssRecords found wrong, if anything.
struct BssReadResult {
    bool ok = true;
    std::string error;      // the first problem: where and what
    int completeSections = 0;  // sections read completely (0 to 5; 6 with a baked light block)
};

// Reads the records. On a truncated file or a negative count the records read completely
// before the fault are kept (a partly read record is dropped) and the rest is empty. Bytes after
// the lights that do not begin with the baked light tag are ignored; a damaged baked light block
// is reported and dropped whole.
BssReadResult readBssRecords(std::span<const std::uint8_t> bytes, BssFile& file);

}  // namespace velmora::scene
