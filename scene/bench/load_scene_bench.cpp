// loadScene on a generated scene of 50 meshes, 120,000 vertices and 200 dummies, next to
// reading the same bytes: records only, and a plain copy. No GL: textures resolve by name.
#include <benchmark/benchmark.h>

#include <cstring>

#include "media/media_store.h"
#include "media/rar_writer.h"
#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "scene/scene.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

using namespace velmora;
using namespace velmora::scene;

namespace {

// Generates one scene in memory and times three jobs on the same bytes: a plain copy, reading the
// records, and a full load. The function-local fixture builds the scene and an archive of models
// on first use, and also sets up the global media store and texture manager. A benchmark that
// loads must therefore fetch the fixture before it starts. The full load also fills global stores,
// which are emptied outside the timed part of each pass.
constexpr int kMeshes = 50;
constexpr int kFacesPerMesh = 800;  // 50 * 800 * 3 = 120,000 vertices
constexpr int kDummies = 200;       // 150 emitters, 50 instances of 10 models

BssFile generateScene()
{
    BssFile f;
    for (int m = 0; m < kMeshes; ++m) {
        BssMeshRecord mesh;
        mesh.name = m < 10 ? "room" + std::to_string(m) : "detail" + std::to_string(m);
        // The first ten meshes are rooms under the root; the other forty are spread over them by
        // last digit, so detail23 belongs to room3.
        mesh.parentName = m < 10 ? "Scene Root" : "room" + std::to_string(m % 10);
        for (int t = 0; t < 4; ++t) {
            BssMaterialRecord r;
            r.baseTextureName = (t == 3 ? "ad_" : "tex_") + std::to_string(m) + "_" + std::to_string(t) + ".tga";
            // Ranges count triangle corners, not faces: 800 faces make 2400 corners, so the four
            // materials start at 0, 600, 1200 and 1800 with 600 each.
            r.first = t * kFacesPerMesh * 3 / 4;
            r.count = kFacesPerMesh * 3 / 4;
            r.materialIndex = t;
            mesh.materials.push_back(r);
        }
        mesh.hasLightmap = 1;
        mesh.lightmapName = "lm_" + std::to_string(m) + ".tga";
        // 21 vertices a side give 20 by 20 cells, and two triangles per cell make exactly the 800
        // faces.
        int side = 21;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                mesh.vertices.push_back({float(x + 100 * m), float(y), float((x * y) % 7)});
                mesh.texVertices.push_back({x / 20.0f, y / 20.0f, 0});
                mesh.lightmapVertices.push_back({x / 20.0f, y / 20.0f, 0});
            }
        for (int k = 0; k < kFacesPerMesh; ++k) {
            // Each run of 40 faces covers one row: the first 20 take one half of every cell, the
            // next 20 the other half. Face 45 has x 5, y 1 and a = 26, giving the triangle 26, 48,
            // 47.
            int x = k % 20, y = (k / 40) % 20;
            float a = float(y * side + x), b = a + 1, c = a + side, d = c + 1;
            math::Vec3 face = (k / 20) % 2 ? math::Vec3{a, b, d} : math::Vec3{a, d, c};
            mesh.faces.push_back(face);
            // Positions, texture and lightmap vertices are pushed together on the same grid, so
            // one index triple is valid for all three.
            mesh.texFaces.push_back(face);
            mesh.lightmapFaces.push_back(face);
            for (int j = 0; j < 3; ++j)
                mesh.normals.push_back({0.1f * j, 0.2f, 1.0f});
        }
        f.meshes.push_back(std::move(mesh));
    }
    // Nine portals join the ten rooms in a chain, each a square of two triangles.
    for (int p = 0; p < 9; ++p)
        f.portals.push_back({"room" + std::to_string(p), "room" + std::to_string(p + 1),
                             {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}, {0, 0, 4}}, {{0, 1, 2}, {0, 2, 3}}, {1, 0, 0}});
    for (int c = 0; c < 13; ++c) {
        BssCameraRecord cam;
        // The three lists must stay equally long, because the reader takes one key count for all
        // of them.
        for (int k = 0; k < 300; ++k) {
            cam.positions.push_back({float(k), float(c), 50});
            cam.rotations.push_back({0, 0, 0, 1});
            cam.fovs.push_back(0.9f);
        }
        f.cameras.push_back(std::move(cam));
    }
    for (int d = 0; d < kDummies; ++d) {
        BssDummyRecord r;
        bool instance = d % 4 == 0;
        // Instances fall on multiples of 4, so d % 10 gives only even digits here; dummy 12
        // becomes "instance model2 12".
        r.name = instance ? "instance model" + std::to_string(d % 10) + " " + std::to_string(d)
                          : "emit fire" + std::to_string(d);
        r.parentName = "room" + std::to_string(d % 10);
        r.kind = instance ? kInstanceDummy : kEmitterDummy;
        r.positions = {{float(d), 1, 1}};
        r.rotations = {{0, 0, 0, 1}};
        f.dummies.push_back(std::move(r));
    }
    // Both affected names exist in this scene, one a mesh and the other a dummy, so each light has
    // something to link to.
    for (int l = 0; l < 86; ++l)
        f.lights.push_back({{float(l * 60), 5, 5}, {1, 0.9f, 0.8f}, 40, 1, 1, 300, {"detail12", "emit fire3"}});
    return f;
}

std::vector<std::uint8_t> generateModel()
{
    BsmFile f;
    for (int s = 0; s < 5; ++s) {
        BsmSubMeshRecord m;
        m.baseTextureName = "C:\\maps\\tex_model.tga";
        m.name = s == 0 ? "Hull" : "Part" + std::to_string(s);
        m.parentName = s == 0 ? "Scene Root" : "Hull";
        for (int v = 0; v < 100; ++v)
            m.vertices.push_back({float(v), float(v % 7), float(v % 3)});
        for (int k = 0; k < 150; ++k) {
            m.faces.push_back({float(k % 100), float((k + 1) % 100), float((k + 2) % 100)});
            // Every texture face points at index 0, which is why a single texture vertex is enough
            // below.
            m.texFaces.push_back({0, 0, 0});
            for (int j = 0; j < 3; ++j)
                m.normals.push_back({0, 0, 1});
        }
        m.texVertices = {{0, 0, 0}};
        f.subMeshes.push_back(std::move(m));
    }
    f.dummies.push_back({{1, 2, 3}, "emit steam01", "Hull", {0, 0, 0, 1}, 2});
    return writeBsm(f);
}

struct Fixture {
    std::vector<std::uint8_t> sceneBytes = writeBss(generateScene());
    std::vector<std::uint8_t> archive;
    Fixture()
    {
        std::vector<media::RarWriteEntry> entries;
        std::vector<std::uint8_t> model = generateModel();
        for (int i = 0; i < 10; ++i)
            entries.push_back({"Models\\model" + std::to_string(i) + ".bsm", model});
        // The archive is a member of the static fixture, so its bytes stay alive while the
        // benchmarks run, whether or not the store copies them.
        archive = media::writeStoredRar(entries);
        media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
        media::gMediaStore.setArchives(archive, {});
        textures::gTextureManager.offline = true;
        textures::gTextureManager.probeOnly = true;
    }
};

Fixture& fixture()
{
    // Built on the first call and shared afterwards. Callers fetch it before their loop, which
    // keeps generation out of the measured time.
    static Fixture f;
    return f;
}

void BM_CopyBytes(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = fixture().sceneBytes;
    for (auto _ : state) {
        // The new vector is zero-filled before the copy, so the baseline includes allocation and
        // that fill as well as the memcpy.
        std::vector<std::uint8_t> copy(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadRecords(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = fixture().sceneBytes;
    for (auto _ : state) {
        // A fresh file per pass means the allocation and release of all its records are timed too.
        BssFile file;
        benchmark::DoNotOptimize(readBssRecords(bytes, file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadScene(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = fixture().sceneBytes;
    SceneLoadOptions options;
    options.showMessages = false;
    options.animatedModels = false;
    std::size_t vertices = 0;
    for (auto _ : state) {
        // Emptying the stores, models and textures makes every pass a cold load; otherwise later
        // passes would find the results of earlier ones.
        state.PauseTiming();
        gVertexStore.clear();
        gModelManager.release();
        textures::gTextureManager.textures.clear();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        loadSceneBytes(*scene, bytes, options);
        // Taken after a load that began with an empty store, so it is the size for one load and
        // not a running total.
        vertices = gVertexStore.size();
        state.PauseTiming();
        scene.reset();
        // The scene is destroyed while the clock is stopped. The clock has to run again here
        // because the next pass begins by pausing it.
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["fileMB"] = static_cast<double>(bytes.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
