// Time of one animated-model update (clip step, bone composition, skinning, triangle
// expansion) for a plant-sized model: 40 bones, 359 vertices, 692 triangles, 300 keys.
#include "scene/animated_model.h"
#include "scene/tests/byte_builder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using velmora::scene::AnimatedModel;
using velmora::scene::AnimationClip;

// Builds a mesh and a clip as raw file bytes, has the model's own parsers read them, and times
// update on the result. The Bytes builder appends fields in file order, so makePlant has to write
// them exactly as parseMesh and parseClip read them. The model is made once before the timed loop
// and keeps its playback state from one pass to the next.
struct Bytes : velmora::scenetest::ByteBuilder<Bytes> {
    // A key turning by `degrees` about Z, translated by ty along Y.
    Bytes& key(float degrees, float ty)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        return vec(std::cos(a), std::sin(a), 0).vec(-std::sin(a), std::cos(a), 0).vec(0, 0, 1).vec(0, ty, 0);
    }
};

constexpr int kBones = 40, kVertices = 359, kFaces = 692, kFrames = 300;

AnimatedModel makePlant()
{
    Bytes mesh;
    mesh.str("plant.tga");
    // The vertex count goes in twice, then the texture vertex count, then the face count; the zero
    // vector after them is the pivot.
    mesh.i32(kVertices), mesh.i32(kVertices), mesh.i32(kVertices), mesh.i32(kFaces);
    mesh.vec(0, 0, 0);
    for (int v = 0; v < kVertices; ++v)
        mesh.vec(float(v % 7), float(v) * 0.3f, float(v % 5));
    for (int v = 0; v < kVertices; ++v)
        mesh.vec(0.6f, 0.3f, 0.1f);
    // The offsets 0, 1 and 7 differ modulo 40, so the three bones of a vertex are distinct; vertex
    // 39 gets bones 39, 0 and 6.
    for (int v = 0; v < kVertices; ++v)
        mesh.vec(float(v % kBones), float((v + 1) % kBones), float((v + 7) % kBones));
    for (int f = 0; f < kFaces; ++f)
        mesh.vec(float(f % kVertices), float((f + 1) % kVertices), float((f + 2) % kVertices));
    for (int v = 0; v < kVertices; ++v)
        mesh.vec(float(v % 11) / 11.0f, float(v % 13) / 13.0f, 0);
    for (int f = 0; f < kFaces; ++f)
        mesh.vec(float(f % kVertices), float((f + 1) % kVertices), float((f + 2) % kVertices));
    for (int c = 0; c < 3 * kFaces; ++c)
        mesh.vec(0, 0, 1);
    mesh.i32(kBones);
    // Two branches of 20 bones from the root.
    for (int b = 0; b < kBones; ++b) {
        mesh.key(0, b == 0 ? 0.0f : 8.0f);
        mesh.str("bone" + std::to_string(b));
        // Bones 1 to 20 form a chain below bone 0; bone 21 hangs from bone 0 again and 22 to 39
        // follow it.
        mesh.str(b == 0 ? "Scene Root" : "bone" + std::to_string(b <= 20 ? b - 1 : (b == 21 ? 0 : b - 1)));
    }
    Bytes clip;
    clip.i32(kBones), clip.i32(kFrames), clip.i32(kBones);
    for (int b = 0; b < kBones; ++b) {
        clip.i32(b);
        // Each bone swings within 10 degrees either way, with its number as phase, so neighbouring
        // bones are out of step.
        for (int f = 0; f < kFrames; ++f)
            clip.key(10.0f * std::sin(float(f) * 0.05f + float(b)), b == 0 ? 0.0f : 8.0f);
    }
    AnimatedModel model;
    std::string texture;
    model.parseMesh(mesh.data, "plant.BSA", texture);
    model.prepareBindPose();
    auto parsed = std::make_unique<AnimationClip>();
    model.parseClip(clip.data, "plant_anim.BSA", *parsed);
    model.clips.push_back(std::move(parsed));
    model.startPlayback();
    return model;
}

void BM_AnimatedModelUpdate(benchmark::State& state)
{
    AnimatedModel model = makePlant();
    // Parse results are not looked at in makePlant, so this check catches a refused mesh: 692
    // triangles must expand to 2076 corners.
    if (model.boneCount != kBones || model.drawVertices.size() != std::size_t(kFaces) * 3) {
        state.SkipWithError("the test model did not load");
        return;
    }
    for (auto _ : state) {
        model.update(1.0f);
        benchmark::DoNotOptimize(model.drawVertices.data());
    }
}
BENCHMARK(BM_AnimatedModelUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
