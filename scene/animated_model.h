// Skinned animated models: a mesh of up to 40 bones read from "Models/NAME.BSA" and
// clips from "Models/NAME_anim.BSA"; every update samples the clip, composes the bones,
// skins the vertices on the CPU and expands the triangles into client-memory arrays.
#pragma once

#include "math/mat4.h"
#include "math/quat.h"
#include "math/vec3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::scene {

constexpr int kMaxModelBones = 40;
constexpr int kMaxClipBones = 60;
constexpr int kMaxClipFrames = 500;

struct AnimationClip {
    std::int32_t frameCount = 0;                 // N
    std::vector<math::Mat4> keys;                // kMaxClipBones x kMaxClipFrames, identity at start
    std::array<std::int32_t, kMaxClipBones> boneIds{};
    std::int32_t boneCount = 0;
    std::int32_t frame = 0;                      // F
    std::int32_t step = 0;                       // K
    float fraction = 0.0f;                       // t
    float speed = 1.0f;

    AnimationClip();
    // Key of bone number b at frame f.
    const math::Mat4& key(int bone, int frame) const { return keys[std::size_t(bone * kMaxClipFrames + frame)]; }
    math::Mat4& key(int bone, int frame) { return keys[std::size_t(bone * kMaxClipFrames + frame)]; }
};

struct Bone {
    std::string name, parentName;
    math::Mat4 localMatrix = math::identity();
    math::Vec3 bindPosition{};
    math::Quat inverseBindRotation{0.0f, 0.0f, 0.0f, 1.0f};
    math::Mat4 worldMatrix = math::identity();
    math::Vec3 worldPosition{};
    math::Quat skinRotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::int32_t> children;
};

// One vertex of the expanded triangles: position at byte 0, texture coordinates at byte 24.
struct AnimatedDrawVertex {
    float position[3];
    float unused[3];
    float uv[2];
};
static_assert(sizeof(AnimatedDrawVertex) == 32);

struct AnimatedModel {
    std::uint8_t playing = 0;
    math::Vec3 rootOffset{};
    std::array<Bone, kMaxModelBones> bones;
    std::int32_t boneCount = 0;
    std::vector<std::int32_t> rootBones;
    math::Mat4 modelMatrix = math::identity();
    std::vector<std::unique_ptr<AnimationClip>> clips;
    std::int32_t currentClip = 0, nextClip = 0, queuedClip = 0;
    float clipSpeed = 0.0f;
    std::uint8_t blending = 0;
    std::uint8_t switchQueued = 0;
    float frameDelta = 0.0f;
    float blendSpeed = 0.0f;
    float blendFraction = 0.0f;

    std::vector<math::Vec3> bindPositions;
    std::vector<math::Vec3> weights;       // three weights per vertex
    std::vector<math::Vec3> boneIndices;   // three bone numbers per vertex, as stored
    std::vector<math::Vec3> faces;         // three vertex indices per triangle, as stored
    std::vector<math::Vec3> textureVertices;
    std::vector<math::Vec3> textureFaces;
    std::vector<math::Vec3> faceNormals;   // one per triangle corner
    std::vector<math::Vec3> skinnedPositions;
    std::int32_t vertexCount = 0, faceCount = 0;
    std::vector<AnimatedDrawVertex> drawVertices;
    std::vector<math::Vec3> drawNormals;
    std::uint32_t texture = 0;

    // Bones in composition order with their parents (-1: the model matrix), checked at load.
    std::vector<std::int32_t> composeOrder, composeParent;

    // Reads the mesh and clip files through the media store, the texture through the
    // texture manager. A missing or malformed file leaves the model (or clip) empty.
    void load(const std::string& name);
    // The same from bytes; the texture name is returned for the caller to look up.
    // Why the last parseMesh or parseClip refused its file (also written to the log).
    mutable std::string error;
    bool parseMesh(std::span<const std::uint8_t> bytes, const std::string& fileName, std::string& textureName);
    bool parseClip(std::span<const std::uint8_t> bytes, const std::string& fileName, AnimationClip& clip) const;
    // Bind pose, model matrix translation and root offset once the mesh is parsed.
    void prepareBindPose();

    // Start-up playback values the scene loader sets after load.
    void startPlayback();
    void setOrientation(const math::Quat& rotation);
    void setPosition(const math::Vec3& position);
    void update(float frameDelta);  // drawn by render::drawAnimatedModel
    void release();

    // The steps of update, for tests.
    void playStep();
    void blendStep();
    void composeAll(const math::Mat4& parent);
    void skin();
};

// The stored 12-float key as a matrix: the axes become columns, the translation goes to
// elements 3, 7 and 11.
math::Mat4 keyMatrix(const float k[12]);

}  // namespace velmora::scene
