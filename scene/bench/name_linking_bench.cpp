// Growth of the name linking with the node count: loadScene on scenes of N small meshes
// (rooms with members, portals, emitters, some additive materials) and buildInstance on a
// model of N sub-meshes (a chain and a fan under Hull, with dummies). Run at 4,000 and 40,000
// nodes; the reported complexity should be about N.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "scene/bss_writer.h"
#include "scene/model_instance.h"
#include "scene/scene.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

using namespace velmora;
using namespace velmora::scene;

namespace {

// Generates scenes and models whose node count is a parameter, then times loading or instancing
// them at two sizes to show how name lookup grows. The geometry is kept tiny so that linking names
// dominates: each scene mesh is a single one-vertex face. sceneOf goes through file bytes and
// loadSceneBytes, while modelOf fills a StaticModel directly for buildInstance. Both keep the
// shape of their hierarchy the same as the count rises, so the two timings can be compared.
std::vector<std::uint8_t> sceneOf(int nodes)
{
    BssFile f;
    // One node in twenty is a room: 4000 nodes give 200 rooms and 3800 details. The count must be
    // at least 20, since the room number is used as a divisor below.
    const int rooms = nodes / 20;
    for (int m = 0; m < nodes; ++m) {
        BssMeshRecord mesh;
        const bool room = m < rooms;
        mesh.name = room ? "room" + std::to_string(m) : "detail" + std::to_string(m);
        mesh.parentName = room ? "Scene Root" : "room" + std::to_string(m % rooms);
        BssMaterialRecord r;
        r.baseTextureName = m % 7 == 0 ? "ad_glow.tga" : "wall.tga";
        r.count = 3;
        mesh.materials.push_back(r);
        mesh.vertices = {{float(m), 0, 0}};
        mesh.texVertices = {{0, 0, 0}};
        mesh.faces = {{0, 0, 0}};
        mesh.texFaces = {{0, 0, 0}};
        f.meshes.push_back(std::move(mesh));
    }
    // Rooms are joined in a chain, one portal fewer than there are rooms.
    for (int p = 0; p + 1 < rooms; ++p)
        f.portals.push_back({"room" + std::to_string(p), "room" + std::to_string(p + 1),
                             {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}}, {{0, 1, 2}}, {1, 0, 0}});
    for (int d = 0; d < nodes / 4; ++d)
        f.dummies.push_back({"emit fire" + std::to_string(d), "room" + std::to_string(d % rooms), 2, 0,
                             {{float(d), 1, 1}}, {{0, 0, 0, 1}}});
    return writeBss(f);
}

StaticModel modelOf(int nodes)
{
    StaticModel model;
    for (int i = 0; i < nodes; ++i) {
        SubMesh mesh;
        mesh.name = i == 0 ? "Hull" : "part" + std::to_string(i);
        // Half a chain, half a fan under Hull.
        mesh.parentName = i == 0 ? "Scene Root" : i < nodes / 2 ? "part" + std::to_string(i - 1) : "Hull";
        // Sub-mesh 0 is called Hull, so the "part0" chosen above for the first link names nothing;
        // the chain has to start from Hull.
        if (i == 1)
            mesh.parentName = "Hull";
        mesh.attached = i == 0 ? 0 : 1;
        model.subMeshes.push_back(std::move(mesh));
    }
    for (int d = 0; d < nodes / 10; ++d) {
        ModelDummy dummy;
        dummy.name = "emit steam";
        // Parents are parts 1, 11, 21 and so on. With 4000 nodes the last is part3991, so every
        // parent exists, in the chain or in the fan.
        dummy.parentName = "part" + std::to_string(d * 10 + 1);
        dummy.kind = kEmitterDummy;
        model.dummies.push_back(dummy);
    }
    // The model is assembled by hand, so the separate count must be set to agree with the vector.
    model.subMeshCount = nodes;
    return model;
}

void BM_LoadSceneNodes(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = sceneOf(int(state.range(0)));
    // Set here because this benchmark has no fixture to do it, and it must happen before the first
    // load.
    textures::gTextureManager.offline = true;
    textures::gTextureManager.probeOnly = true;
    SceneLoadOptions options;
    options.showMessages = false;
    options.animatedModels = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Leftovers from the previous pass would change the amount of work, so they are cleared
        // while the clock is stopped.
        gVertexStore.clear();
        textures::gTextureManager.textures.clear();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        loadSceneBytes(*scene, bytes, options);
        benchmark::DoNotOptimize(scene->rooms.size());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_BuildInstanceNodes(benchmark::State& state)
{
    const StaticModel model = modelOf(int(state.range(0)));
    for (auto _ : state) {
        // A new instance per pass makes every build start from nothing; one update and the
        // instance's destruction are timed with it.
        ModelInstance instance;
        buildInstance(instance, model);
        updateInstance(instance, 1.0f);
        benchmark::DoNotOptimize(instance.nodes.data());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

// The sizes differ tenfold, so linear work takes about ten times as long at the larger one, and
// quadratic work about a hundred times.
BENCHMARK(BM_LoadSceneNodes)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BuildInstanceNodes)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
