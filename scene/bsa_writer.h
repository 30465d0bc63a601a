// Writes the animated model files: the skinned mesh "NAME.BSA" and its clip "NAME_anim.BSA"
// (the authoring wing and tests). Counts come from the vectors' sizes.
//
// Mesh layout (little-endian): str texture path; i32 V; i32 V again; i32 T; i32 F; vec3 pivot;
// V positions; V weight triples; V bone-index triples (floats); F faces (vertex indices as
// floats); T texture vertices; F texture faces; 3F corner normals; i32 B; per bone: 12 floats
// key (X axis, Y axis, Z axis, translation), str name, str parent name.
// Clip layout: i32 count; i32 frame count N; i32 bone count C; per bone: i32 bone number, then
// N keys of 12 floats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vec3.h"

namespace velmora::scene {

// A bone pose relative to its parent: the three axes, then the translation.
using BsaKey = std::array<float, 12>;

struct BsaBoneRecord {
    BsaKey key{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::string name;
    std::string parentName;  // "Scene Root" for a root bone
};

struct BsaMeshFile {
    std::string texturePath;
    math::Vec3 pivot;
    std::vector<math::Vec3> positions;    // bind pose, model space
    std::vector<math::Vec3> weights;      // three per vertex; missing ones written as 0
    std::vector<math::Vec3> boneIndices;  // three bone numbers per vertex, as floats
    std::vector<math::Vec3> faces;        // vertex indices as floats
    std::vector<math::Vec3> texVertices;  // x = u, y = v, z ignored
    std::vector<math::Vec3> texFaces;     // texture-vertex indices as floats; as many as faces
    std::vector<math::Vec3> normals;      // 3 per face, bind pose
    std::vector<BsaBoneRecord> bones;
};

struct BsaClipTrack {
    std::int32_t bone = 0;      // index into the mesh's bones
    std::vector<BsaKey> keys;   // one per frame; missing ones written as the identity
};

struct BsaClipFile {
    std::int32_t frameCount = 0;
    std::vector<BsaClipTrack> tracks;
};

std::vector<std::uint8_t> writeBsaMesh(const BsaMeshFile& file);
std::vector<std::uint8_t> writeBsaClip(const BsaClipFile& clip);

}  // namespace velmora::scene
