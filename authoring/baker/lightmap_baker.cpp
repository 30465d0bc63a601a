// Lightmap baker: the bake itself. Checks the input, reads the cache, lays out the charts and
// texels (lightmap_charts.cpp), builds the ray scene (lightmap_rays.cpp), gathers direct light,
// ambient occlusion and bounces (lightmap_lighting.cpp), encodes the images and keeps the result
// in the cache (lightmap_cache.cpp). Every texel draws its random numbers from its own seed, so
// the work split never changes a byte.
#include "authoring/baker/lightmap_baker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/baker/lightmap_work.h"
#include "textures/tga_writer.h"

namespace velmora::authoring::baker {
namespace {

using namespace detail;

// ---- input checks ----
// A position or normal that is not a finite number.
std::string geometryError(const std::vector<BakeMesh>& meshes)
{
    for (const BakeMesh& m : meshes)
        for (const BakeTriangle& t : m.triangles)
            for (int k = 0; k < 3; ++k)
                for (float c : {t.position[k].x, t.position[k].y, t.position[k].z, t.normal[k].x, t.normal[k].y,
                                t.normal[k].z})
                    if (!std::isfinite(c))
                        return "mesh \"" + m.name + "\" has a position or normal that is not a finite number";
    return {};
}

// Lightmap coordinates a mesh brings: one (u, v) per triangle corner, each within 0 to 1.
std::string layoutError(const std::vector<BakeMesh>& meshes)
{
    for (const BakeMesh& m : meshes) {
        if (m.uv.empty())
            continue;
        if (m.uv.size() != m.triangles.size() * 6)
            return "mesh \"" + m.name + "\" has lightmap coordinates for another number of triangles";
        for (float c : m.uv)
            if (!(c >= 0.0f && c <= 1.0f))
                return "mesh \"" + m.name + "\" has lightmap coordinates outside 0 to 1";
    }
    return {};
}

// A cut-out mesh's alpha mask and texture coordinates must match its size and triangles.
std::string cutOutError(const std::vector<BakeMesh>& meshes)
{
    for (const BakeMesh& m : meshes)
        if (cutOut(m) && (m.alphaWidth <= 0 || m.alphaHeight <= 0 ||
                          m.alpha.size() != static_cast<std::size_t>(m.alphaWidth) * m.alphaHeight ||
                          m.textureUv.size() != m.triangles.size() * 6 ||
                          !std::all_of(m.textureUv.begin(), m.textureUv.end(), [](float f) { return std::isfinite(f); })))
            return "mesh \"" + m.name + "\" has an alpha mask or texture coordinates of the wrong size";
    return {};
}

// Lights and windows whose values are not all finite numbers.
std::string lightError(const std::vector<BakeLight>& lights, const std::vector<BakeWindow>& windows)
{
    auto finite = [](std::initializer_list<float> values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const BakeLight& l = lights[i];
        if (!finite({l.position.x, l.position.y, l.position.z, l.colour.x, l.colour.y, l.colour.z, l.intensity, l.range,
                     l.radius, l.falloff}))
            return "light " + std::to_string(i) + " has a value that is not a finite number";
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const BakeWindow& w = windows[i];
        if (!finite({w.corner.x, w.corner.y, w.corner.z, w.edgeU.x, w.edgeU.y, w.edgeU.z, w.edgeV.x, w.edgeV.y,
                     w.edgeV.z, w.colour.x, w.colour.y, w.colour.z, w.intensity, w.range}))
            return "window " + std::to_string(i) + " has a value that is not a finite number";
    }
    return {};
}

// The first fault of the input, in the order the checks run; empty when it can be baked.
std::string inputError(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                       const std::vector<BakeWindow>& windows)
{
    std::string error = geometryError(meshes);
    if (error.empty())
        error = layoutError(meshes);
    if (error.empty())
        error = cutOutError(meshes);
    if (error.empty())
        error = lightError(lights, windows);
    return error;
}

// ---- the bake ----
// One bake under way: its options and sample counts, the work per mesh, the texels to light
// (mesh, texel), the ray scene and the lights.
struct Bake {
    explicit Bake(const BakeOptions& o) : options(o) {}

    const BakeOptions& options;
    int threads = 1, shadowSamples = 1, gatherSamples = 1;
    float aoDistance = 1;
    std::vector<MeshWork> works;
    std::vector<std::pair<int, int>> jobs;
    RayScene rays;
    LightSet lights;
};

void report(const BakeOptions& options, int percent)
{
    if (options.progress)
        options.progress(percent);
}

std::uint32_t seedOf(int mesh, int texel)
{
    return hashInt(static_cast<std::uint32_t>(texel) * 0x9e3779b1u ^ hashInt(static_cast<std::uint32_t>(mesh) + 17u));
}

// Per mesh: face normals (oriented like the corner normals) and areas.
std::vector<MeshWork> prepareWork(const std::vector<BakeMesh>& meshes)
{
    std::vector<MeshWork> works(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        MeshWork& w = works[i];
        w.mesh = &meshes[i];
        w.index = static_cast<int>(i);
        const auto& tris = meshes[i].triangles;
        w.faceNormal.resize(tris.size());
        w.area.resize(tris.size());
        for (std::size_t t = 0; t < tris.size(); ++t) {
            V3 p0 = tris[t].position[0], p1 = tris[t].position[1], p2 = tris[t].position[2];
            V3 c = cross(p1 - p0, p2 - p0);
            float len = length(c);
            w.area[t] = len * 0.5f;
            V3 fn = len > 1e-12f ? c * (1.0f / len) : V3{0, 0, 1};
            V3 ns = tris[t].normal[0] + tris[t].normal[1] + tris[t].normal[2];
            if (dot(fn, ns) < 0)
                fn = fn * -1.0f;
            w.faceNormal[t] = fn;
        }
    }
    return works;
}

// Charts and texels of the lightmapped meshes (independent per mesh).
void layOut(std::vector<MeshWork>& works, const BakeOptions& options, int threads)
{
    parallelFor(static_cast<int>(works.size()), threads, [&](int i) {
        MeshWork& w = works[i];
        if (!w.mesh->lightmapped || w.mesh->triangles.empty())
            return;
        if (w.mesh->uv.empty()) {
            buildCharts(w);
            layoutLightmap(w, options);
        } else {
            adoptLayout(w, options);
        }
        rasterizeTexels(w);
        if (std::getenv("VELMORA_BAKE_DEBUG"))
            for (const Chart& c : w.charts)
                std::fprintf(stderr, "%s chart %zu tris at %d,%d size %dx%d n=%.2f,%.2f,%.2f\n", w.mesh->name.c_str(),
                             c.triangles.size(), c.x, c.y, c.width, c.height, c.normal.x, c.normal.y, c.normal.z);
    });
}

// Per window: the factor that turns its intensity into radiance.
std::vector<float> windowScales(const std::vector<BakeWindow>& windows)
{
    std::vector<float> scale;
    for (const BakeWindow& W : windows) {
        // Radiance that gives `intensity` 100 units in front of the centre.
        V3 c0 = W.corner, eu = W.edgeU, ev = W.edgeV;
        V3 wn = unit(cross(eu, ev));
        V3 p = c0 + eu * 0.5f + ev * 0.5f + wn * 100.0f;
        float e = 0;
        const int g = 24;
        for (int a = 0; a < g; ++a)
            for (int b = 0; b < g; ++b) {
                V3 q = c0 + eu * ((a + 0.5f) / g) + ev * ((b + 0.5f) / g) + wn * 0.5f;
                V3 to = q - p;
                float len2 = dot(to, to);
                V3 sd = to * (1.0f / std::sqrt(len2));
                e += std::max(0.0f, dot(wn * -1.0f, sd * -1.0f)) * std::max(0.0f, dot(wn, sd * -1.0f)) /
                     std::max(len2, 100.0f);
            }
        e /= static_cast<float>(g * g);
        scale.push_back(e > 0 ? 1.0f / e : 0.0f);
    }
    return scale;
}

// Flat list of texels to work on: (mesh, texel); clears their light.
std::vector<std::pair<int, int>> texelJobs(std::vector<MeshWork>& works)
{
    std::vector<std::pair<int, int>> jobs;
    for (MeshWork& w : works) {
        if (w.width == 0)
            continue;
        std::size_t n = static_cast<std::size_t>(w.width) * w.height;
        w.direct.assign(n, {});
        w.indirect.assign(n, {});
        w.ambient.assign(n, {});
        for (std::size_t i = 0; i < n; ++i)
            if (w.texelTriangle[i] >= 0)
                jobs.emplace_back(w.index, static_cast<int>(i));
    }
    return jobs;
}

// Moves sample points out of solid geometry: a short probe that hits the back of a surface
// means the point lies behind it (under a wall standing on the floor), so step past that face.
void moveOutOfSolids(Bake& b)
{
    const int threads = b.threads;
    std::vector<MeshWork>& works = b.works;
    const std::vector<std::pair<int, int>>& jobs = b.jobs;
    const RayScene& rs = b.rays;
    parallelFor(static_cast<int>(jobs.size()), threads, [&](int j) {
        MeshWork& w = works[jobs[j].first];
        int i = jobs[j].second;
        V3 n = w.faceNormal[w.texelTriangle[i]];
        V3 t, b;
        frame(n, t, b);
        float reach = w.density > 0 ? 0.75f / w.density : 1.0f;
        V3 origin = w.texelPos[i] + n * kSurfaceOffset;
        float best = reach;
        V3 moved = w.texelPos[i];
        for (V3 dir : {t, t * -1.0f, b, b * -1.0f}) {
            Hit h = intersect(rs, origin, dir, reach);
            if (h.hit && h.t < best && dot(works[h.mesh].faceNormal[h.triangle], dir) > 0 &&
                !cutOut(*works[h.mesh].mesh)) {
                best = h.t;
                moved = w.texelPos[i] + dir * (h.t + kSurfaceOffset * 2);
            }
        }
        w.texelPos[i] = moved;
    });
}

// Occluder meshes: light at every triangle corner, for the bounce.
void lightOccluderCorners(Bake& b)
{
    const LightSet& ls = b.lights;
    const BakeOptions& options = b.options;
    const int threads = b.threads;
    std::vector<MeshWork>& works = b.works;
    const RayScene& rs = b.rays;
    std::vector<std::pair<int, int>> corners;
    for (MeshWork& w : works)
        if (!w.mesh->lightmapped && w.mesh->castsShadow && options.bounces > 0) {
            w.cornerLight.assign(w.mesh->triangles.size() * 3, {});
            for (std::size_t c = 0; c < w.cornerLight.size(); ++c)
                corners.emplace_back(w.index, static_cast<int>(c));
        }
    parallelFor(static_cast<int>(corners.size()), threads, [&](int j) {
        MeshWork& w = works[corners[j].first];
        int c = corners[j].second;
        const BakeTriangle& tri = w.mesh->triangles[c / 3];
        V3 n = w.faceNormal[c / 3];
        V3 p = tri.position[c % 3] * 0.8f +
               (tri.position[0] + tri.position[1] + tri.position[2]) * (0.2f / 3.0f);
        w.cornerLight[c] = directLight(rs, ls, p, n, 4, seedOf(w.index, c) ^ 0xabcdef01u) +
                           options.ambient * 0.6f;
    });
}

void bakeDirect(Bake& b)
{
    const int threads = b.threads;
    std::vector<MeshWork>& works = b.works;
    const std::vector<std::pair<int, int>>& jobs = b.jobs;
    const RayScene& rs = b.rays;
    const LightSet& ls = b.lights;
    const int shadowSamples = b.shadowSamples;
    parallelFor(static_cast<int>(jobs.size()), threads, [&](int j) {
        MeshWork& w = works[jobs[j].first];
        int i = jobs[j].second;
        w.direct[i] = directLight(rs, ls, w.texelPos[i], w.texelNormal[i], shadowSamples, seedOf(w.index, i));
    });
    for (MeshWork& w : works)
        if (w.width > 0) {
            denoise(w, w.direct, 1);  // sampling grain of the soft shadows and the windows
            dilate(w, w.direct);
            w.total = w.direct;
        }
}

// Ambient occlusion and bounces.
void bakeBounces(Bake& b)
{
    const BakeOptions& options = b.options;
    const int threads = b.threads;
    std::vector<MeshWork>& works = b.works;
    const std::vector<std::pair<int, int>>& jobs = b.jobs;
    const RayScene& rs = b.rays;
    const int gatherSamples = b.gatherSamples;
    const float aoDistance = b.aoDistance;
    const int bounces = std::max(0, options.bounces);
    for (int pass = 0; pass < std::max(1, bounces); ++pass) {
        const bool useTotal = pass > 0;
        auto gatherAt = [&](MeshWork& w, int i) {
            V3 bounce;
            float open = 0;
            gather(rs, works, w.texelPos[i], w.texelNormal[i], gatherSamples, aoDistance,
                   seedOf(w.index, i) ^ static_cast<std::uint32_t>(pass * 0x632be5abu), useTotal, bounce, open);
            w.indirect[i] = bounces > 0 ? bounce : V3{};
            if (pass == 0)
                w.ambient[i] = options.ambient * open;
        };
        // Indirect light varies slowly: gather on the black squares of a checkerboard, then fill
        // each white square from its gathered neighbours on the same chart and facing alike.
        auto black = [](const MeshWork& w, int i) { return ((i % w.width + i / w.width) & 1) == 0; };
        parallelFor(static_cast<int>(jobs.size()), threads, [&](int j) {
            MeshWork& w = works[jobs[j].first];
            if (black(w, jobs[j].second))
                gatherAt(w, jobs[j].second);
        });
        parallelFor(static_cast<int>(jobs.size()), threads, [&](int j) {
            MeshWork& w = works[jobs[j].first];
            int i = jobs[j].second;
            if (black(w, i))
                return;
            int x = i % w.width, y = i / w.width, n = 0;
            V3 indirect, ambient;
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= w.width || yy >= w.height)
                    continue;
                int k = yy * w.width + xx;
                int t = w.texelTriangle[k];
                if (t < 0 || w.chartOf[t] != w.chartOf[w.texelTriangle[i]] ||
                    dot(w.texelNormal[k], w.texelNormal[i]) < 0.9f)
                    continue;
                indirect = indirect + w.indirect[k];
                ambient = ambient + w.ambient[k];
                ++n;
            }
            if (n == 0) {
                gatherAt(w, i);
                return;
            }
            w.indirect[i] = indirect * (1.0f / static_cast<float>(n));
            if (pass == 0)
                w.ambient[i] = ambient * (1.0f / static_cast<float>(n));
        });
        for (MeshWork& w : works)
            if (w.width > 0) {
                denoise(w, w.indirect, 2);
                if (pass == 0)
                    denoise(w, w.ambient, 1);
                std::vector<V3> total(w.direct.size());
                for (std::size_t i = 0; i < total.size(); ++i)
                    total[i] = w.direct[i] + w.indirect[i];
                dilate(w, total);
                w.total = std::move(total);
            }
        report(options, 40 + 55 * (pass + 1) / std::max(1, bounces));
    }
}

// The final images: direct, indirect and ambient light plus emission, through the tone curve.
std::vector<BakedLightmap> finalImages(Bake& b)
{
    const BakeOptions& options = b.options;
    std::vector<MeshWork>& works = b.works;
    std::vector<BakedLightmap> lightmaps(works.size());
    for (MeshWork& w : works) {
        BakedLightmap& out = lightmaps[w.index];
        out.name = w.mesh->name;
        if (w.width == 0)
            continue;
        std::vector<V3> finalMap(w.direct.size());
        V3 emission = w.mesh->emission;
        for (std::size_t i = 0; i < finalMap.size(); ++i)
            finalMap[i] = w.direct[i] + w.indirect[i] + w.ambient[i] + emission;
        dilate(w, finalMap);
        out.width = w.width;
        out.height = w.height;
        out.rgb.resize(finalMap.size() * 3);
        for (std::size_t i = 0; i < finalMap.size(); ++i) {
            out.rgb[i * 3] = encode(finalMap[i].x, options.exposure);
            out.rgb[i * 3 + 1] = encode(finalMap[i].y, options.exposure);
            out.rgb[i * 3 + 2] = encode(finalMap[i].z, options.exposure);
        }
        out.uv = w.uv;
    }
    return lightmaps;
}

}  // namespace

std::vector<std::uint8_t> BakedLightmap::tga() const
{
    if (width <= 0 || height <= 0)
        return {};
    return textures::encodeTga(width, height, 3, rgb);
}

BakeResult bakeLightmaps(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                         const std::vector<BakeWindow>& windows, const BakeOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    BakeResult result;
    result.inputHash = bakeInputHash(meshes, lights, windows, options);
    auto finish = [&]() {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };

    std::filesystem::path cacheFile;
    if (!options.cacheDir.empty()) {
        cacheFile = cacheFileOf(options.cacheDir, result.inputHash);
        if (readCache(cacheFile, result.inputHash, meshes, result.lightmaps)) {
            result.fromCache = true;
            report(options, 100);
            return finish();
        }
    }
    result.error = inputError(meshes, lights, windows);
    if (!result.error.empty())
        return finish();

    Bake b(options);
    b.threads =
        options.threads > 0 ? options.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    b.shadowSamples = std::max(1, options.shadowSamples);
    b.gatherSamples = std::max(1, options.gatherSamples);
    b.aoDistance = std::max(1.0f, options.aoDistance);
    b.works = prepareWork(meshes);
    layOut(b.works, options, b.threads);
    report(options, 5);
    if (!buildRayScene(b.rays, b.works, result.error))
        return finish();
    report(options, 10);
    b.lights = {&lights, &windows, windowScales(windows)};
    b.jobs = texelJobs(b.works);
    moveOutOfSolids(b);
    lightOccluderCorners(b);
    bakeDirect(b);
    report(options, 40);
    bakeBounces(b);
    result.lightmaps = finalImages(b);

    report(options, 100);
    if (!cacheFile.empty())
        writeCache(cacheFile, result.lightmaps, result.inputHash);
    return finish();
}

}  // namespace velmora::authoring::baker
