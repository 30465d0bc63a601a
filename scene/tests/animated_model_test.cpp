// Animated models: reading with checked counts, the play and blend steps, skinning.
#include "scene/animated_model.h"

#include <gtest/gtest.h>

#include "scene/tests/byte_builder.h"

#include <cmath>
#include <cstring>

namespace velmora::scene {
namespace {

struct Bytes : velmora::scenetest::ByteBuilder<Bytes> {
    Bytes& key(float degrees, math::Vec3 t)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        return vec(std::cos(a), std::sin(a), 0).vec(-std::sin(a), std::cos(a), 0).vec(0, 0, 1).vec(t.x, t.y, t.z);
    }
};

// Bone 0 the root at the origin, bone 1 its child 10 along Y; three vertices of one triangle.
Bytes twoBoneMesh(int boneIndexOfFirstVertex = 1)
{
    Bytes b;
    b.str("C:\\art\\plant.tga").i32(3).i32(0).i32(3).i32(1).vec(0, 0, 0);
    b.vec(0, 20, 0).vec(0, 20, 0).vec(0, 5, 0);                        // positions
    b.vec(1, 0, 0).vec(2, 2, 0).vec(0, 0, 0);                          // weights
    b.vec(float(boneIndexOfFirstVertex), 0, 0).vec(0, 1, 0).vec(0, 1, 1);  // bone numbers
    b.vec(0, 1, 2);                                                    // face
    b.vec(0, 0, 0).vec(1, 0, 0).vec(1, 1, 0);                          // texture vertices
    b.vec(0, 1, 2);                                                    // texture face
    b.vec(1, 0, 0).vec(1, 0, 0).vec(1, 0, 0);                          // corner normals
    b.i32(2);
    b.key(0, {0, 0, 0}).str("root").str("Scene Root");
    b.key(0, {0, 10, 0}).str("stem").str("root");
    return b;
}

// Bone 1 turns by 10 degrees per frame about Z; its translation is (0, 10, frame).
Bytes stemClip(int frames, int boneNumber = 1)
{
    Bytes b;
    b.i32(40).i32(frames).i32(1).i32(boneNumber);
    for (int f = 0; f < frames; ++f)
        b.key(10.0f * float(f), {0, 10, float(f)});
    return b;
}

AnimatedModel loaded(int frames = 10)
{
    AnimatedModel model;
    std::string texture;
    EXPECT_TRUE(model.parseMesh(twoBoneMesh().data, "plant.BSA", texture));
    EXPECT_EQ(texture, "plant.tga");
    model.prepareBindPose();
    auto clip = std::make_unique<AnimationClip>();
    EXPECT_TRUE(model.parseClip(stemClip(frames).data, "plant_anim.BSA", *clip));
    model.clips.push_back(std::move(clip));
    return model;
}

float stemAngle(const AnimatedModel& m)
{
    const math::Mat4& l = m.bones[1].localMatrix;
    return std::atan2(l.m[4], l.m[0]) * 180.0f / 3.14159265f;
}
float stemZ(const AnimatedModel& m) { return m.bones[1].localMatrix.m[11]; }

::testing::AssertionResult near(math::Vec3 got, math::Vec3 want, float tolerance = 1e-3f)
{
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << "), expected ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

void playFrom(AnimatedModel& m)
{
    m.playing = 1;
    m.blending = 0;
    m.clipSpeed = 0.2f;
}

TEST(AnimatedModel, KeysTransposeIntoColumnsAndTheBindPoseLoads)
{
    const float k[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const math::Mat4 m = keyMatrix(k);
    const float want[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], want[i]) << i;
    AnimatedModel model = loaded();
    EXPECT_EQ(model.boneCount, 2);
    EXPECT_EQ(model.rootBones, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(model.bones[0].children, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(near(model.bones[1].bindPosition, {0, 10, 0}));
    EXPECT_FLOAT_EQ(model.modelMatrix.m[7], 10.0f);
    // Weights are normalised; a vertex with no weight at all follows its first bone.
    EXPECT_TRUE(near(model.weights[1], {0.5f, 0.5f, 0}));
    EXPECT_TRUE(near(model.weights[2], {1, 0, 0}));
}

TEST(AnimatedModel, SkinsTwoBonesAsComputedByHand)
{
    AnimatedModel model = loaded();
    playFrom(model);
    model.setPosition({100, 0, 0});
    model.update(1.0f);
    // The stem bone is turned by key 0 of the clip: 0 degrees; use key 9 (90 degrees).
    model.clips[0]->frame = 9;
    model.clips[0]->step = 0;
    model.update(0.0f);
    ASSERT_NEAR(stemAngle(model), 90.0f, 1e-3);
    // Vertex 0 on the stem: 10 above the stem's pivot, turned to -X, at the stem's position
    // (100, 10, 9) (key 9 lifts it by 9).
    EXPECT_TRUE(near(model.skinnedPositions[0], {90, 10, 9}));
    // Vertex 1 half on the root ((100, 20, 0)), half on the stem ((90, 10, 9)).
    EXPECT_TRUE(near(model.skinnedPositions[1], {95, 15, 4.5f}));
    // Vertex 2, weightless in the file, rides the root.
    EXPECT_TRUE(near(model.skinnedPositions[2], {100, 5, 0}));
    // Normals follow each corner's first bone; the expanded triangle takes positions and uvs.
    EXPECT_TRUE(near(model.drawNormals[0], {0, 1, 0}));
    EXPECT_TRUE(near(model.drawNormals[1], {1, 0, 0}));
    EXPECT_FLOAT_EQ(model.drawVertices[0].position[0], 90.0f);
    EXPECT_FLOAT_EQ(model.drawVertices[2].uv[0], 1.0f);
    EXPECT_FLOAT_EQ(model.drawVertices[2].uv[1], 1.0f);
}

TEST(AnimatedModel, PlayStepAdvancesEverySixthUpdateAtSpeed02)
{
    AnimatedModel model = loaded();
    playFrom(model);
    for (int i = 0; i < 5; ++i)
        model.update(1.0f);
    EXPECT_EQ(model.clips[0]->frame, 0);
    EXPECT_FLOAT_EQ(model.clips[0]->fraction, 1.0f);
    EXPECT_NEAR(stemAngle(model), 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(stemZ(model), 0.0f);
    model.update(1.0f);
    EXPECT_EQ(model.clips[0]->frame, 1);
    EXPECT_EQ(model.clips[0]->step, 1);
    // Now blending from key 1 toward key 2: rotation of key 1 at t = 0, translation of key 2.
    model.update(1.0f);
    EXPECT_NEAR(stemAngle(model), 10.0f, 1e-3);
    EXPECT_FLOAT_EQ(stemZ(model), 2.0f);
    // Halfway through the segment the rotation is halfway.
    for (int i = 0; i < 2; ++i)
        model.update(1.0f);
    EXPECT_NEAR(stemAngle(model), 10.0f + 10.0f * 0.4f, 0.05);
}

TEST(AnimatedModel, FrameDeltaOf12JumpsTwoKeysAndTheClipLoops)
{
    AnimatedModel model = loaded();
    playFrom(model);
    model.update(12.0f);
    EXPECT_EQ(model.clips[0]->frame, 2);
    EXPECT_EQ(model.clips[0]->step, 2);
    model.update(0.0f);
    EXPECT_NEAR(stemAngle(model), 20.0f, 1e-3);
    EXPECT_FLOAT_EQ(stemZ(model), 4.0f);
    // Past the last key the pose heads for key 0, then the clip starts again.
    AnimationClip& clip = *model.clips[0];
    clip.frame = 9;
    clip.step = 1;
    clip.fraction = 0.9f;
    model.update(1.0f);
    EXPECT_FLOAT_EQ(stemZ(model), 0.0f);
    EXPECT_EQ(clip.frame, 0);
}

TEST(AnimatedModel, StartUpBlendEasesIntoKeyZeroOverFiveUpdates)
{
    AnimatedModel model = loaded();
    model.startPlayback();
    model.clips[0]->frame = 5;
    std::vector<float> angles;
    for (int i = 0; i < 6; ++i) {
        model.update(1.0f);
        angles.push_back(stemAngle(model));
        EXPECT_FLOAT_EQ(stemZ(model), 5.0f);  // the translation of the current key
    }
    const std::vector<float> want{50, 40, 30, 20, 10, 0};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(angles[i], want[i], 0.3f) << i;
    EXPECT_EQ(model.blending, 0);
    EXPECT_EQ(model.clips[0]->frame, 0);
    model.update(1.0f);
    EXPECT_NEAR(stemAngle(model), 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(stemZ(model), 0.0f);
}

TEST(AnimatedModel, MalformedFilesAreRefused)
{
    AnimatedModel model;
    std::string texture;
    EXPECT_FALSE(model.parseMesh(twoBoneMesh(40).data, "bad.BSA", texture)) << "bone number 40";
    EXPECT_FALSE(model.parseMesh(twoBoneMesh(-1).data, "bad.BSA", texture)) << "bone number -1";
    // A bone number past the file's bones but within the 40 of a model: the first vertex's one
    // weight names it, so it is left out and the vertex follows bone 0 alone.
    AnimatedModel past;
    EXPECT_TRUE(past.parseMesh(twoBoneMesh(2).data, "past.BSA", texture)) << "bone number beyond the bones";
    EXPECT_EQ(past.boneIndices[0].x, 0.0f);
    EXPECT_EQ(past.weights[0].x, 1.0f);
    Bytes truncated = twoBoneMesh();
    truncated.data.resize(truncated.data.size() - 7);
    EXPECT_FALSE(model.parseMesh(truncated.data, "short.BSA", texture));
    EXPECT_EQ(model.boneCount, 0);

    AnimatedModel good = loaded();
    AnimationClip clip;
    EXPECT_FALSE(good.parseClip(stemClip(2, 40).data, "a.BSA", clip)) << "bone number 40";
    EXPECT_FALSE(good.parseClip(stemClip(501).data, "b.BSA", clip)) << "501 frames";
    Bytes cut = stemClip(10);
    cut.data.resize(cut.data.size() - 4);
    EXPECT_FALSE(good.parseClip(cut.data, "c.BSA", clip));
    Bytes many;
    many.i32(40).i32(1).i32(61);
    EXPECT_FALSE(good.parseClip(many.data, "d.BSA", clip)) << "61 clip bones";
    EXPECT_TRUE(good.parseClip(stemClip(500).data, "e.BSA", clip));
}

}  // namespace
}  // namespace velmora::scene
