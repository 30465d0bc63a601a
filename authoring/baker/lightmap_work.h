// The lightmap baker's own working state, shared by its files (charts, rays, lighting, cache and
// the bake that runs them): the per-mesh work, the Embree scene, the lights, and their functions.
#pragma once

#include <embree3/rtcore.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "authoring/art/art_canvas.h"
#include "authoring/baker/lightmap_baker.h"

namespace velmora::authoring::baker::detail {

constexpr float kPi = 3.14159265358979f;
constexpr float kSurfaceOffset = 0.35f;  // ray origins leave the surface by this much

using V3 = math::Vec3;
using math::cross;
using math::dot;
using math::length;
inline V3 mul(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }  // component by component
// a / |a|, or +Z for a zero vector.
inline V3 unit(V3 a) { return math::normalizeOr(a, V3{0, 0, 1}, 1e-20f); }

// Orthonormal tangent frame with a fixed choice of axes, so charts come out the same every run.
inline void frame(V3 n, V3& t, V3& b)
{
    V3 up = std::fabs(n.z) < 0.9f ? V3{0, 0, 1} : V3{1, 0, 0};
    t = unit(cross(up, n));
    b = cross(n, t);
}

// Deterministic random numbers: every texel draws from its own seed.
using art::hashInt;
inline float unitFloat(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
inline float radicalInverse(std::uint32_t i)
{
    i = (i << 16) | (i >> 16);
    i = ((i & 0x55555555u) << 1) | ((i & 0xAAAAAAAAu) >> 1);
    i = ((i & 0x33333333u) << 2) | ((i & 0xCCCCCCCCu) >> 2);
    i = ((i & 0x0F0F0F0Fu) << 4) | ((i & 0xF0F0F0F0u) >> 4);
    i = ((i & 0x00FF00FFu) << 8) | ((i & 0xFF00FF00u) >> 8);
    return static_cast<float>(i) * 2.3283064365386963e-10f;
}
// Point i of n of a Hammersley set, shifted by (ox, oy) modulo 1.
inline void hammersley(int i, int n, float ox, float oy, float& a, float& b)
{
    a = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) + ox;
    b = radicalInverse(static_cast<std::uint32_t>(i)) + oy;
    a -= std::floor(a);
    b -= std::floor(b);
}

// A mesh being baked: its charts and image size, and per texel the sample point and the light.
struct Chart {
    std::vector<int> triangles;
    V3 normal, tangent, bitangent;
    float minU = 0, minV = 0, maxU = 0, maxV = 0;  // world units in the chart plane
    int width = 0, height = 0;                     // texels
    int x = 0, y = 0;                              // placement in the image
};

struct MeshWork {
    const BakeMesh* mesh = nullptr;
    int index = 0;
    std::vector<V3> faceNormal;  // oriented like the corner normals
    std::vector<float> area;
    // lightmapped meshes
    std::vector<Chart> charts;
    std::vector<int> chartOf;  // per triangle
    float density = 0;
    int width = 0, height = 0;
    std::vector<float> uv;  // 6 per triangle, normalised
    // texels
    std::vector<int> texelTriangle;  // -1 = empty
    std::vector<V3> texelPos, texelNormal;
    std::vector<V3> direct, indirect;  // per texel (float)
    std::vector<V3> previous, next;    // the light of the last bounce, and of the one being gathered
    // occluder meshes: the same per triangle corner, for bounce lookups
    std::vector<V3> cornerPrevious, cornerNext;
};

// The Embree scene of every shadow-casting mesh.
struct RayScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<int> meshOfGeometry;
    ~RayScene()
    {
        if (scene)
            rtcReleaseScene(scene);
        if (device)
            rtcReleaseDevice(device);
    }
};

inline bool cutOut(const BakeMesh& m) { return !m.alpha.empty(); }

struct Hit {
    bool hit = false;
    float t = 0, u = 0, v = 0;
    int mesh = -1, triangle = -1;
};

// A group of emitting triangles (one emissive mesh or one window), sampled by area.
struct Emitter {
    V3 radiance;
    std::vector<V3> a, e1, e2, n;  // corner, edges and unit normal per triangle
    std::vector<float> cdf;        // cumulative area share
    float area = 0;
    V3 centre;
    float reach = 0;  // bounding sphere radius
    std::vector<std::uint8_t> lights;  // per mesh, whether it may light it (empty: all)
};

struct LightSet {
    const std::vector<BakeLight>* lights;
    std::vector<Emitter> emitters;
    float metre = 100;           // world units per metre
    std::vector<int> emitterOf;  // per mesh: its emitter, or -1
    std::vector<std::vector<std::uint8_t>> reaches;  // per lamp: per mesh, whether it may light it (empty: all)
};

// Runs job(i) for i in [0, count) on `threads` workers; results are stored per index by job.
template <typename Job>
void parallelFor(int count, int threads, Job job)
{
    std::atomic<int> next{0};
    constexpr int kChunk = 64;
    auto worker = [&]() {
        for (;;) {
            int begin = next.fetch_add(kChunk);
            if (begin >= count)
                return;
            int end = std::min(count, begin + kChunk);
            for (int i = begin; i < end; ++i)
                job(i);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (auto& th : pool)
        th.join();
}

// ---- charts (lightmap_charts.cpp) ----
// Joins the triangles into flat charts.
void buildCharts(MeshWork& w);
// Sizes the image and packs the charts into it at the wanted density (scaled down to fit).
void layoutLightmap(MeshWork& w, const BakeOptions& options);
// Takes the layout the mesh brings (BakeMesh::uv) instead.
void adoptLayout(MeshWork& w, const BakeOptions& options);
// Gives every texel a sample point on the triangle that covers it (or lies nearest to it).
void rasterizeTexels(MeshWork& w);

// ---- rays (lightmap_rays.cpp) ----
bool buildRayScene(RayScene& rs, const std::vector<MeshWork>& works, std::string& error);
bool occluded(const RayScene& rs, V3 from, V3 dir, float distance);
Hit intersect(const RayScene& rs, V3 from, V3 dir, float distance);

// ---- lighting (lightmap_lighting.cpp) ----
// An emitter of triangles (wound to face the side that glows) with this radiance, lighting the
// meshes `reaches` names (empty: all) of meshCount.
Emitter makeEmitter(V3 radiance, const std::vector<std::array<V3, 3>>& tris, const std::vector<int>& reaches,
                    std::size_t meshCount);
// Light arriving at a point with normal n from every lamp and emitter, with soft shadows, in
// lightmap units (irradiance / pi).
V3 directLight(const RayScene& rs, const LightSet& ls, int mesh, V3 p, V3 n, int samples, std::uint32_t seed);
// Cosine-weighted hemisphere gather of the previous bounce's light (MeshWork::previous); in the
// first bounce also the emission of emitters the point lies near.
V3 gather(const RayScene& rs, const std::vector<MeshWork>& works, const LightSet& ls, V3 p, V3 n, int samples,
          std::uint32_t seed, bool first);
void denoise(MeshWork& w, std::vector<V3>& map, int radius);
void dilate(const MeshWork& w, std::vector<V3>& map);
std::uint8_t encode(float v, bool doubled = false);

// ---- cache (lightmap_cache.cpp) ----
// The cache file of an input hash in `dir`.
std::filesystem::path cacheFileOf(const std::string& dir, std::uint64_t inputHash);
// Reads the cached result of this input; false (and `out` empty) when there is none.
bool readCache(const std::filesystem::path& file, std::uint64_t inputHash, const std::vector<BakeMesh>& meshes,
               std::vector<BakedLightmap>& out);
// Keeps the result as the newest cache file, and drops the results of earlier inputs.
void writeCache(const std::filesystem::path& file, const std::vector<BakedLightmap>& maps, std::uint64_t inputHash);

}  // namespace velmora::authoring::baker::detail
