// Lightmap baker: the bake itself. Checks the input, reads the cache, lays out the charts and
// texels (lightmap_charts.cpp), builds the ray scene (lightmap_rays.cpp), gathers direct light
// and the bounces (lightmap_lighting.cpp), encodes the images and keeps the result
// in the cache (lightmap_cache.cpp). Every texel draws its random numbers from its own seed, so
// the work split never changes a byte.
#include "authoring/baker/lightmap_baker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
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

bool indicesIn(const std::vector<int>& indices, std::size_t count)
{
    return std::all_of(indices.begin(), indices.end(), [&](int m) { return m >= 0 && std::size_t(m) < count; });
}

// Lights and windows whose values are not all finite numbers or that name meshes not given.
std::string lightError(const std::vector<BakeLight>& lights, const std::vector<BakeWindow>& windows,
                       std::size_t meshCount)
{
    auto finite = [](std::initializer_list<float> values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const BakeLight& l = lights[i];
        if (!finite({l.position.x, l.position.y, l.position.z, l.colour.x, l.colour.y, l.colour.z, l.intensity,
                     l.radius, l.direction.x, l.direction.y, l.direction.z, l.outerCos, l.blend, l.spill}))
            return "light " + std::to_string(i) + " has a value that is not a finite number";
        if (!indicesIn(l.reaches, meshCount))
            return "light " + std::to_string(i) + " names a mesh that is not in the bake";
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const BakeWindow& w = windows[i];
        if (!finite({w.corner.x, w.corner.y, w.corner.z, w.edgeU.x, w.edgeU.y, w.edgeU.z, w.edgeV.x, w.edgeV.y,
                     w.edgeV.z, w.colour.x, w.colour.y, w.colour.z, w.intensity}))
            return "window " + std::to_string(i) + " has a value that is not a finite number";
        if (!indicesIn(w.reaches, meshCount))
            return "window " + std::to_string(i) + " names a mesh that is not in the bake";
    }
    return {};
}

// The first fault of the input, in the order the checks run; empty when it can be baked.
std::string inputError(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                       const std::vector<BakeWindow>& windows, const BakeOptions& options)
{
    if (!(options.unitsPerMetre > 0) || !std::isfinite(options.unitsPerMetre))
        return "the units per metre must be a positive number";
    std::string error = geometryError(meshes);
    if (error.empty())
        error = layoutError(meshes);
    if (error.empty())
        error = cutOutError(meshes);
    if (error.empty())
        error = lightError(lights, windows, meshes.size());
    for (std::size_t i = 0; i < meshes.size() && error.empty(); ++i)
        if (!indicesIn(meshes[i].reaches, meshes.size()))
            error = "mesh \"" + meshes[i].name + "\" names a mesh that is not in the bake";
    return error;
}

// ---- the bake ----
// One bake under way: its options and sample counts, the work per mesh, the texels to light
// (mesh, texel), the ray scene and the lights.
struct Bake {
    explicit Bake(const BakeOptions& o) : options(o) {}

    const BakeOptions& options;
    int threads = 1, shadowSamples = 1, gatherSamples = 1;
    int bounces = 0;  // bounces baked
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

// The lamps, and every emissive mesh and window as an area light.
LightSet lightSet(const std::vector<MeshWork>& works, const std::vector<BakeLight>& lights,
                  const std::vector<BakeWindow>& windows, const BakeOptions& options)
{
    LightSet ls{&lights, {}, options.unitsPerMetre, std::vector<int>(works.size(), -1), {}};
    for (const BakeLight& l : lights) {
        std::vector<std::uint8_t> reach;
        if (!l.reaches.empty()) {
            reach.assign(works.size(), 0);
            for (int m : l.reaches)
                reach[static_cast<std::size_t>(m)] = 1;
        }
        ls.reaches.push_back(std::move(reach));
    }
    for (const MeshWork& w : works) {
        const BakeMesh& m = *w.mesh;
        if (std::max({m.emission.x, m.emission.y, m.emission.z}) <= 0)
            continue;
        std::vector<std::array<V3, 3>> tris;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            // Wound to face like the corner normals: the side that glows.
            const BakeTriangle& tri = m.triangles[t];
            V3 c = cross(tri.position[1] - tri.position[0], tri.position[2] - tri.position[0]);
            if (dot(c, w.faceNormal[t]) >= 0)
                tris.push_back({tri.position[0], tri.position[1], tri.position[2]});
            else
                tris.push_back({tri.position[0], tri.position[2], tri.position[1]});
        }
        Emitter em = makeEmitter(m.emission, tris, m.reaches, works.size());
        if (em.area > 0) {
            ls.emitterOf[static_cast<std::size_t>(w.index)] = static_cast<int>(ls.emitters.size());
            ls.emitters.push_back(std::move(em));
        }
    }
    for (const BakeWindow& W : windows) {
        V3 c0 = W.corner, c1 = W.corner + W.edgeU, c2 = W.corner + W.edgeU + W.edgeV, c3 = W.corner + W.edgeV;
        Emitter em = makeEmitter(W.colour * W.intensity, {{c0, c1, c2}, {c0, c2, c3}}, W.reaches, works.size());
        if (em.area > 0)
            ls.emitters.push_back(std::move(em));
    }
    return ls;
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

// Occluder meshes: the triangle corners (pulled a little towards the centre) whose light the
// bounces off them read; each gets its direct light here.
std::vector<std::pair<int, int>> occluderCorners(Bake& b)
{
    std::vector<std::pair<int, int>> corners;
    for (MeshWork& w : b.works)
        if (!w.mesh->lightmapped && w.mesh->castsShadow && b.options.bounces > 0) {
            w.cornerPrevious.assign(w.mesh->triangles.size() * 3, {});
            w.cornerNext.assign(w.mesh->triangles.size() * 3, {});
            for (std::size_t c = 0; c < w.cornerPrevious.size(); ++c)
                corners.emplace_back(w.index, static_cast<int>(c));
        }
    return corners;
}

V3 cornerPoint(const MeshWork& w, int c)
{
    const BakeTriangle& tri = w.mesh->triangles[c / 3];
    return tri.position[c % 3] * 0.8f + (tri.position[0] + tri.position[1] + tri.position[2]) * (0.2f / 3.0f);
}

void lightOccluderCorners(Bake& b, const std::vector<std::pair<int, int>>& corners)
{
    parallelFor(static_cast<int>(corners.size()), b.threads, [&](int j) {
        MeshWork& w = b.works[corners[j].first];
        int c = corners[j].second;
        w.cornerPrevious[c] =
            directLight(b.rays, b.lights, w.index, cornerPoint(w, c), w.faceNormal[c / 3], 4, seedOf(w.index, c) ^ 0xabcdef01u);
    });
}

// Direct light of every texel; returns its sum over the texels (for the bounces' end).
double bakeDirect(Bake& b)
{
    std::vector<MeshWork>& works = b.works;
    parallelFor(static_cast<int>(b.jobs.size()), b.threads, [&](int j) {
        MeshWork& w = works[b.jobs[j].first];
        int i = b.jobs[j].second;
        w.direct[i] =
            directLight(b.rays, b.lights, w.index, w.texelPos[i], w.texelNormal[i], b.shadowSamples, seedOf(w.index, i));
    });
    double sum = 0;
    for (MeshWork& w : works)
        if (w.width > 0) {
            denoise(w, w.direct, 1);  // sampling grain of the soft shadows and the area lights
            dilate(w, w.direct);
            w.previous = w.direct;
            for (std::size_t i = 0; i < w.direct.size(); ++i)
                if (w.texelTriangle[i] >= 0)
                    sum += w.direct[i].x + w.direct[i].y + w.direct[i].z;
        }
    return sum;
}

// One bounce into MeshWork::next (and cornerNext): gathered on the texels `step` picks, the
// others the mean of the gathered ones around them on the same chart and facing alike (or a
// gather of their own where there are none).
void gatherBounce(Bake& b, const std::vector<std::pair<int, int>>& corners, int bounce)
{
    std::vector<MeshWork>& works = b.works;
    const int step = bounce == 0 ? 1 : 3;
    const int samples = bounce == 0 ? b.gatherSamples : std::max(1, b.gatherSamples / 2);
    const std::uint32_t salt = static_cast<std::uint32_t>(bounce + 1) * 0x632be5abu;
    auto gathered = [&](const MeshWork& w, int i) {
        int x = i % w.width, y = i / w.width;
        return step == 1 ? ((x + y) & 1) == 0 : (x % step == 0 && y % step == 0);
    };
    auto gatherAt = [&](const MeshWork& w, int i) {
        return gather(b.rays, works, b.lights, w.texelPos[i], w.texelNormal[i], samples, seedOf(w.index, i) ^ salt,
                      bounce == 0);
    };
    std::vector<std::vector<std::uint8_t>> done(works.size());
    for (MeshWork& w : works)
        if (w.width > 0) {
            w.next.assign(w.direct.size(), {});
            done[static_cast<std::size_t>(w.index)].assign(w.direct.size(), 0);
        }
    parallelFor(static_cast<int>(b.jobs.size()), b.threads, [&](int j) {
        MeshWork& w = works[b.jobs[j].first];
        int i = b.jobs[j].second;
        if (!gathered(w, i))
            return;
        w.next[i] = gatherAt(w, i);
        done[static_cast<std::size_t>(w.index)][i] = 1;
    });
    parallelFor(static_cast<int>(b.jobs.size()), b.threads, [&](int j) {
        MeshWork& w = works[b.jobs[j].first];
        int i = b.jobs[j].second;
        if (gathered(w, i))
            return;
        const std::vector<std::uint8_t>& got = done[static_cast<std::size_t>(w.index)];
        int x = i % w.width, y = i / w.width;
        V3 sum;
        float weight = 0;
        const int reach = step == 1 ? 1 : step - 1;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                if (step == 1 && dx != 0 && dy != 0)
                    continue;
                int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= w.width || yy >= w.height)
                    continue;
                int k = yy * w.width + xx;
                int t = w.texelTriangle[k];
                if (!got[k] || t < 0 || w.chartOf[t] != w.chartOf[w.texelTriangle[i]] ||
                    dot(w.texelNormal[k], w.texelNormal[i]) < 0.9f)
                    continue;
                float wt = 1.0f / (1.0f + static_cast<float>(dx * dx + dy * dy));
                sum = sum + w.next[k] * wt;
                weight += wt;
            }
        w.next[i] = weight > 0 ? sum * (1.0f / weight) : gatherAt(w, i);
    });
    parallelFor(static_cast<int>(corners.size()), b.threads, [&](int j) {
        MeshWork& w = works[corners[j].first];
        int c = corners[j].second;
        w.cornerNext[c] = gather(b.rays, works, b.lights, cornerPoint(w, c), w.faceNormal[c / 3], 16,
                                 seedOf(w.index, c) ^ salt ^ 0x7f4a7c15u, bounce == 0);
    });
}

// Bounces: each gathers the light the previous one left on the surfaces. The first has the
// contact shadows and is gathered on every other texel (a checkerboard); later ones are smooth
// and gathered on one texel in nine, with half the rays. They stop when a bounce adds less than
// 2 % of the light received so far, or after options.bounces; the rest of the series, which
// shrinks by about the same ratio each time, is added as the last bounce times its sum.
void bakeBounces(Bake& b, const std::vector<std::pair<int, int>>& corners, double directSum)
{
    const int maxBounces = std::max(0, b.options.bounces);
    double lastAdded = 0, receivedSum = directSum;
    for (int bounce = 0; bounce < maxBounces; ++bounce) {
        gatherBounce(b, corners, bounce);
        double added = 0;
        for (MeshWork& w : b.works) {
            if (w.width > 0) {
                denoise(w, w.next, 2);
                dilate(w, w.next);
                for (std::size_t i = 0; i < w.next.size(); ++i) {
                    w.indirect[i] = w.indirect[i] + w.next[i];
                    if (w.texelTriangle[i] >= 0)
                        added += w.next[i].x + w.next[i].y + w.next[i].z;
                }
                w.previous.swap(w.next);
            }
            w.cornerPrevious.swap(w.cornerNext);
        }
        report(b.options, 40 + 55 * (bounce + 1) / std::max(1, maxBounces));
        if (std::getenv("VELMORA_BAKE_TIMES"))
            std::fprintf(stderr, "bake: bounce %d adds %.3g of the light so far\n", bounce + 1, added / receivedSum);
        const double ratio = std::clamp(lastAdded > 0 ? added / lastAdded : 0.0, 0.0, 0.9);
        lastAdded = added;
        receivedSum += added;
        b.bounces = bounce + 1;
        if (added <= 0.02 * receivedSum || bounce + 1 == maxBounces) {
            const float tail = static_cast<float>(ratio / (1 - ratio));
            if (bounce > 0)
                for (MeshWork& w : b.works)
                    for (std::size_t i = 0; i < w.indirect.size(); ++i)
                        w.indirect[i] = w.indirect[i] + w.previous[i] * tail;
            break;
        }
    }
}

// The final images: direct and indirect light, plus the glow of emissive meshes that show it,
// encoded.
std::vector<BakedLightmap> finalImages(Bake& b)
{
    std::vector<MeshWork>& works = b.works;
    std::vector<BakedLightmap> lightmaps(works.size());
    for (MeshWork& w : works) {
        BakedLightmap& out = lightmaps[w.index];
        out.name = w.mesh->name;
        if (w.width == 0)
            continue;
        const BakeMesh& m = *w.mesh;
        V3 glow;
        if (m.emissionInLightmap)
            glow = {m.emission.x / std::max(m.albedo.x, 0.05f), m.emission.y / std::max(m.albedo.y, 0.05f),
                    m.emission.z / std::max(m.albedo.z, 0.05f)};
        std::vector<V3> finalMap(w.direct.size());
        for (std::size_t i = 0; i < finalMap.size(); ++i)
            finalMap[i] = w.direct[i] + w.indirect[i] + glow;
        dilate(w, finalMap);
        out.width = w.width;
        out.height = w.height;
        out.rgb.resize(finalMap.size() * 3);
        out.doubled = b.options.doubled;
        for (std::size_t i = 0; i < finalMap.size(); ++i) {
            out.rgb[i * 3] = encode(finalMap[i].x, out.doubled);
            out.rgb[i * 3 + 1] = encode(finalMap[i].y, out.doubled);
            out.rgb[i * 3 + 2] = encode(finalMap[i].z, out.doubled);
        }
        out.uv = w.uv;
    }
    return lightmaps;
}

}  // namespace

float BakedLightmap::clippedShare() const
{
    if (rgb.empty())
        return 0;
    std::size_t clipped = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        clipped += (rgb[i] == 255 || rgb[i + 1] == 255 || rgb[i + 2] == 255) ? 1 : 0;
    return static_cast<float>(clipped) / static_cast<float>(rgb.size() / 3);
}

std::vector<std::uint8_t> bakedCornerLight(const BakedLightmap& lm, const BakeMesh& mesh)
{
    const std::size_t n = mesh.triangles.size();
    std::vector<std::uint8_t> out(n * 9, 0);
    if (lm.width <= 0 || lm.height <= 0 || lm.uv.size() != n * 6 ||
        lm.rgb.size() != std::size_t(lm.width) * std::size_t(lm.height) * 3)
        return out;
    const float stored = lm.doubled ? 2.0f : 1.0f;
    std::array<float, 256> linearOf{};
    for (int v = 0; v < 256; ++v)
        linearOf[std::size_t(v)] = std::pow(stored * float(v) / 255.0f, 2.2f);
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, lm.width - 1);
        y = std::clamp(y, 0, lm.height - 1);
        const std::size_t i = (std::size_t(y) * std::size_t(lm.width) + std::size_t(x)) * 3;
        return V3{linearOf[lm.rgb[i]], linearOf[lm.rgb[i + 1]], linearOf[lm.rgb[i + 2]]};
    };
    // Vertices: corners at one place (to 1/1000 of a unit) with one normal (to 1/100).
    std::map<std::array<long, 6>, std::size_t> vertexOf;
    std::vector<std::size_t> cornerVertex(n * 3);
    for (std::size_t t = 0; t < n; ++t)
        for (int c = 0; c < 3; ++c) {
            const V3 p = mesh.triangles[t].position[c], nn = unit(mesh.triangles[t].normal[c]);
            const std::array<long, 6> key{std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000),
                                          std::lround(nn.x * 100), std::lround(nn.y * 100), std::lround(nn.z * 100)};
            cornerVertex[t * 3 + std::size_t(c)] = vertexOf.emplace(key, vertexOf.size()).first->second;
        }
    // Each texel inside a triangle adds its light to the triangle's vertices by its barycentric
    // weights: the weights of a vertex sum to its share of the faces' area, so the vertices'
    // light interpolated back over the faces has the faces' total light.
    std::vector<V3> sum(vertexOf.size());
    std::vector<float> weight(vertexOf.size(), 0);
    for (std::size_t t = 0; t < n; ++t) {
        float px[3], py[3];
        for (int c = 0; c < 3; ++c) {
            px[c] = lm.uv[t * 6 + std::size_t(c) * 2] * float(lm.width);
            py[c] = lm.uv[t * 6 + std::size_t(c) * 2 + 1] * float(lm.height);
        }
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        int found = 0;
        if (std::fabs(area) > 1e-6f) {
            const int x0 = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]}))));
            const int x1 = std::min(lm.width - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
            const int y0 = std::max(0, int(std::floor(std::min({py[0], py[1], py[2]}))));
            const int y1 = std::min(lm.height - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float qx = float(x) + 0.5f, qy = float(y) + 0.5f;
                    const float b1 = ((qx - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (qy - py[0])) / area;
                    const float b2 = ((px[1] - px[0]) * (qy - py[0]) - (qx - px[0]) * (py[1] - py[0])) / area;
                    const float b0 = 1 - b1 - b2;
                    if (b0 < 0 || b1 < 0 || b2 < 0)
                        continue;
                    const V3 l = texel(x, y);
                    const float b[3] = {b0, b1, b2};
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t v = cornerVertex[t * 3 + std::size_t(c)];
                        sum[v] = sum[v] + l * b[c];
                        weight[v] += b[c];
                    }
                    ++found;
                }
        }
        // A triangle smaller than a texel: the texels under its corners.
        if (found == 0)
            for (int c = 0; c < 3; ++c) {
                const std::size_t v = cornerVertex[t * 3 + std::size_t(c)];
                sum[v] = sum[v] + texel(int(std::floor(px[c])), int(std::floor(py[c])));
                weight[v] += 1;
            }
    }
    for (std::size_t k = 0; k < n * 3; ++k) {
        const std::size_t v = cornerVertex[k];
        const V3 l = weight[v] > 0 ? sum[v] * (1.0f / weight[v]) : V3{};
        out[k * 3] = encode(l.x, lm.doubled);
        out[k * 3 + 1] = encode(l.y, lm.doubled);
        out[k * 3 + 2] = encode(l.z, lm.doubled);
    }
    return out;
}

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
            for (BakedLightmap& lm : result.lightmaps)
                lm.doubled = options.doubled && lm.width > 0;
            report(options, 100);
            return finish();
        }
    }
    result.error = inputError(meshes, lights, windows, options);
    if (!result.error.empty())
        return finish();

    Bake b(options);
    b.threads =
        options.threads > 0 ? options.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    b.shadowSamples = std::max(1, options.shadowSamples);
    b.gatherSamples = std::max(1, options.gatherSamples);
    b.works = prepareWork(meshes);
    layOut(b.works, options, b.threads);
    report(options, 5);
    if (!buildRayScene(b.rays, b.works, result.error))
        return finish();
    report(options, 10);
    b.lights = lightSet(b.works, lights, windows, options);
    b.jobs = texelJobs(b.works);
    const bool debug = std::getenv("VELMORA_BAKE_TIMES") != nullptr;
    auto stage = [&](const char* what) {
        if (debug)
            std::fprintf(stderr, "bake: %s done at %.1f s\n", what,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    };
    stage("layout");
    moveOutOfSolids(b);
    const std::vector<std::pair<int, int>> corners = occluderCorners(b);
    lightOccluderCorners(b, corners);
    stage("sample points");
    const double directSum = bakeDirect(b);
    stage("direct light");
    report(options, 40);
    bakeBounces(b, corners, directSum);
    stage("bounces");
    result.bounces = b.bounces;
    result.lightmaps = finalImages(b);

    report(options, 100);
    if (!cacheFile.empty())
        writeCache(cacheFile, result.lightmaps, result.inputHash);
    return finish();
}

}  // namespace velmora::authoring::baker
