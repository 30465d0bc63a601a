// The .BSM static mesh file as records: what the file holds, field for field, before any
// texture lookup or flattening. Strings are kept exactly as stored, so a file read and written
// again is the same bytes. The writer is in scene/bsm_writer.h.
//
// Layout (little-endian, no header): i32 subMeshCount; per sub-mesh: str baseTextureName,
// u8 hasEnv [str envTextureName], u8 hasGlow [str glowTextureName], str name, str parentName,
// i32 vertexCount, faceCount, texVertexCount, texFaceCount, vec3 pivot, vertices, faces
// (indices as floats), texture vertices, texture faces, 3 * faceCount corner normals;
// i32 dummyCount; per dummy: vec3 position, str name, str parentName, quat rotation, i32 kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"
#include "scene/dummy_kind.h"

namespace velmora::scene {

struct BsmSubMeshRecord {
    std::string baseTextureName;  // stored bytes, e.g. a full authoring path
    std::uint8_t hasEnv = 0;
    std::string envTextureName;   // written only when hasEnv != 0
    std::uint8_t hasGlow = 0;
    std::string glowTextureName;  // written only when hasGlow != 0
    std::string name;
    std::string parentName;
    math::Vec3 pivot;
    std::vector<math::Vec3> vertices;
    std::vector<math::Vec3> faces;        // vertex indices stored as floats
    std::vector<math::Vec3> texVertices;  // x = u, y = v
    std::vector<math::Vec3> texFaces;     // texture-vertex indices stored as floats
    std::vector<math::Vec3> normals;      // 3 per face, corner 0, 1, 2; missing ones are written as 0
};

struct BsmDummyRecord {
    math::Vec3 position;
    std::string name;
    std::string parentName;
    math::Quat rotation;
    std::int32_t kind = kEmitterDummy;
};

struct BsmFile {
    std::vector<BsmSubMeshRecord> subMeshes;
    std::vector<BsmDummyRecord> dummies;
};

// Reads the records; false (with the reason in error) when the bytes end before a count's
// promise is met or a count is negative. Trailing bytes after the last dummy are ignored.
bool readBsmRecords(std::span<const std::uint8_t> bytes, BsmFile& file, std::string& error);

}  // namespace velmora::scene
