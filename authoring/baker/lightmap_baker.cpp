// Lightmap baker: chart layout per mesh, texel sample points, Embree ray casting for direct light
// (soft shadows), ambient occlusion and diffuse bounces, denoising, dilation and the result cache.
// Every texel draws its random numbers from its own seed, so the work split never changes a byte.
#include "authoring/baker/lightmap_baker.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <thread>

#include "authoring/art/art_canvas.h"
#include "platform/file_replace.h"
#include "textures/tga_writer.h"

namespace velmora::authoring::baker {
namespace {

using art::hashInt;

constexpr char kBakerVersion[] = "velmora-lightmap-8";
constexpr float kPi = 3.14159265358979f;
constexpr float kSurfaceOffset = 0.35f;  // ray origins leave the surface by this much

// ---- vectors (math/) ----
using V3 = math::Vec3;
using math::cross;
using math::dot;
using math::length;
V3 mul(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }  // component by component
// a / |a|, or +Z for a zero vector.
V3 unit(V3 a) { return math::normalizeOr(a, V3{0, 0, 1}, 1e-20f); }

// Orthonormal tangent frame with a fixed choice of axes, so charts come out the same every run.
void frame(V3 n, V3& t, V3& b)
{
    V3 up = std::fabs(n.z) < 0.9f ? V3{0, 0, 1} : V3{1, 0, 0};
    t = unit(cross(up, n));
    b = cross(n, t);
}

// ---- deterministic random numbers ----
float unitFloat(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
float radicalInverse(std::uint32_t i)
{
    i = (i << 16) | (i >> 16);
    i = ((i & 0x55555555u) << 1) | ((i & 0xAAAAAAAAu) >> 1);
    i = ((i & 0x33333333u) << 2) | ((i & 0xCCCCCCCCu) >> 2);
    i = ((i & 0x0F0F0F0Fu) << 4) | ((i & 0xF0F0F0F0u) >> 4);
    i = ((i & 0x00FF00FFu) << 8) | ((i & 0xFF00FF00u) >> 8);
    return static_cast<float>(i) * 2.3283064365386963e-10f;
}
// Point i of n of a Hammersley set, shifted by (ox, oy) modulo 1.
void hammersley(int i, int n, float ox, float oy, float& a, float& b)
{
    a = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) + ox;
    b = radicalInverse(static_cast<std::uint32_t>(i)) + oy;
    a -= std::floor(a);
    b -= std::floor(b);
}

// ---- input hash ----
struct Hasher {
    std::uint64_t h = 1469598103934665603ULL;
    void bytes(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ULL;
        }
    }
    void f(float v) { bytes(&v, sizeof v); }
    void i(std::int64_t v) { bytes(&v, sizeof v); }
    void vec(const BakeVec3& v) { f(v.x), f(v.y), f(v.z); }
    void str(const std::string& s) { i(static_cast<std::int64_t>(s.size())), bytes(s.data(), s.size()); }
};

// ---- charts ----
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
    std::vector<V3> direct, indirect, ambient, total;  // per texel (float)
    // occluder meshes: light per triangle corner for bounce lookups
    std::vector<V3> cornerLight;
};

bool trianglesOverlap2D(const float* a, const float* b)
{
    // Separating axis test on the six edge normals, with a small tolerance so that triangles that
    // only share an edge or a corner do not count as overlapping.
    const float* tri[2] = {a, b};
    for (int t = 0; t < 2; ++t)
        for (int e = 0; e < 3; ++e) {
            const float* p = tri[t];
            float ex = p[((e + 1) % 3) * 2] - p[e * 2], ey = p[((e + 1) % 3) * 2 + 1] - p[e * 2 + 1];
            float nx = -ey, ny = ex;
            float len = std::sqrt(nx * nx + ny * ny);
            if (len < 1e-12f)
                continue;
            nx /= len, ny /= len;
            float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
            for (int k = 0; k < 3; ++k) {
                float pa = a[k * 2] * nx + a[k * 2 + 1] * ny, pb = b[k * 2] * nx + b[k * 2 + 1] * ny;
                minA = std::min(minA, pa), maxA = std::max(maxA, pa);
                minB = std::min(minB, pb), maxB = std::max(maxB, pb);
            }
            float eps = 1e-3f * std::max(1.0f, std::max(maxA - minA, maxB - minB));
            if (maxA <= minB + eps || maxB <= minA + eps)
                return false;
        }
    return true;
}

struct VertexKey {
    std::int64_t x, y, z;
    bool operator<(const VertexKey& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
};
VertexKey keyOf(V3 p) { return {std::llround(p.x * 64.0), std::llround(p.y * 64.0), std::llround(p.z * 64.0)}; }

void buildCharts(MeshWork& w)
{
    const auto& tris = w.mesh->triangles;
    const int n = static_cast<int>(tris.size());
    // Adjacency over shared edges (positions welded at 1/64 unit).
    std::map<VertexKey, int> ids;
    std::vector<std::array<int, 3>> corner(n);
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            auto [it, added] = ids.emplace(keyOf(tris[t].position[k]), static_cast<int>(ids.size()));
            corner[t][k] = it->second;
        }
    std::map<std::pair<int, int>, std::vector<int>> edges;
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            int a = corner[t][k], b = corner[t][(k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    std::vector<std::vector<int>> neighbours(n);
    for (auto& [edge, list] : edges)
        for (int a : list)
            for (int b : list)
                if (a != b)
                    neighbours[a].push_back(b);

    w.chartOf.assign(n, -1);
    std::vector<float> proj(static_cast<std::size_t>(n) * 6);
    for (int seed = 0; seed < n; ++seed) {
        if (w.chartOf[seed] >= 0)
            continue;
        Chart chart;
        chart.normal = w.faceNormal[seed];
        frame(chart.normal, chart.tangent, chart.bitangent);
        const int id = static_cast<int>(w.charts.size());
        auto project = [&](int t) {
            for (int k = 0; k < 3; ++k) {
                V3 p = tris[t].position[k];
                proj[t * 6 + k * 2] = dot(p, chart.tangent);
                proj[t * 6 + k * 2 + 1] = dot(p, chart.bitangent);
            }
        };
        std::vector<int> queue{seed};
        w.chartOf[seed] = id;
        project(seed);
        chart.triangles.push_back(seed);
        for (std::size_t q = 0; q < queue.size(); ++q) {
            for (int nb : neighbours[queue[q]]) {
                if (w.chartOf[nb] >= 0 || w.area[nb] <= 0)
                    continue;
                if (dot(w.faceNormal[nb], chart.normal) < 0.94f)
                    continue;
                project(nb);
                bool overlap = false;
                for (int other : chart.triangles)
                    if (trianglesOverlap2D(&proj[nb * 6], &proj[other * 6])) {
                        overlap = true;
                        break;
                    }
                if (overlap)
                    continue;
                w.chartOf[nb] = id;
                chart.triangles.push_back(nb);
                queue.push_back(nb);
                if (chart.triangles.size() > 4000)  // keep the overlap test cheap
                    break;
            }
        }
        project(seed);
        chart.minU = chart.minV = 1e30f;
        chart.maxU = chart.maxV = -1e30f;
        for (int t : chart.triangles) {
            project(t);
            for (int k = 0; k < 3; ++k) {
                chart.minU = std::min(chart.minU, proj[t * 6 + k * 2]);
                chart.maxU = std::max(chart.maxU, proj[t * 6 + k * 2]);
                chart.minV = std::min(chart.minV, proj[t * 6 + k * 2 + 1]);
                chart.maxV = std::max(chart.maxV, proj[t * 6 + k * 2 + 1]);
            }
        }
        w.charts.push_back(std::move(chart));
    }
}

// Skyline packing (lowest position first) of the charts at the given density into width x height,
// keeping `padding` free texels around every chart; false when they do not fit.
bool packCharts(MeshWork& w, float density, int width, int height, int padding)
{
    std::vector<int> order(w.charts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        Chart& c = w.charts[i];
        c.width = static_cast<int>(std::ceil((c.maxU - c.minU) * density)) + 2;
        c.height = static_cast<int>(std::ceil((c.maxV - c.minV) * density)) + 2;
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Chart &ca = w.charts[a], &cb = w.charts[b];
        return ca.height != cb.height ? ca.height > cb.height : ca.width > cb.width;
    });
    struct Segment {
        int x, y, width;
    };
    std::vector<Segment> sky{{padding, padding, width - padding}};
    for (int idx : order) {
        Chart& c = w.charts[idx];
        const int cw = c.width + padding, ch = c.height + padding;
        int bestY = 1 << 30, bestX = 0;
        std::size_t bestI = 0;
        for (std::size_t i = 0; i < sky.size(); ++i) {
            int x = sky[i].x;
            if (x + cw > width)
                break;
            int y = 0, covered = 0;
            for (std::size_t j = i; j < sky.size() && covered < cw; ++j) {
                y = std::max(y, sky[j].y);
                covered = sky[j].x + sky[j].width - x;
            }
            if (covered < cw || y + ch > height)
                continue;
            if (y < bestY) {
                bestY = y, bestX = x, bestI = i;
            }
        }
        if (bestY == (1 << 30))
            return false;
        c.x = bestX;
        c.y = bestY;
        // Raise the skyline over [bestX, bestX + cw).
        std::vector<Segment> next(sky.begin(), sky.begin() + static_cast<std::ptrdiff_t>(bestI));
        next.push_back({bestX, bestY + ch, cw});
        for (std::size_t j = bestI; j < sky.size(); ++j) {
            int end = sky[j].x + sky[j].width;
            if (end <= bestX + cw)
                continue;
            int x = std::max(sky[j].x, bestX + cw);
            next.push_back({x, sky[j].y, end - x});
        }
        sky.swap(next);
    }
    return true;
}

void layoutLightmap(MeshWork& w, const BakeOptions& options)
{
    const float wanted = w.mesh->texelsPerUnit > 0 ? w.mesh->texelsPerUnit : options.texelsPerUnit;
    const int padding = std::max(1, options.padding);
    const int minSize = std::max(4, options.minSize), maxSize = std::max(minSize, options.maxSize);
    float density = std::max(1e-4f, wanted);
    for (int attempt = 0; attempt < 200; ++attempt) {
        double areaTexels = 0;
        for (const Chart& c : w.charts)
            areaTexels += ((c.maxU - c.minU) * density + 2 + padding) * ((c.maxV - c.minV) * density + 2 + padding);
        int side = minSize;
        while (side < maxSize && static_cast<double>(side) * side < areaTexels * 1.15)
            side *= 2;
        bool placed = false;
        // Try a half-height image first, then the square, then one size up.
        for (int s = side; s <= maxSize && !placed; s *= 2) {
            if (s / 2 >= minSize && packCharts(w, density, s, s / 2, padding)) {
                w.width = s, w.height = s / 2, placed = true;
            } else if (packCharts(w, density, s, s, padding)) {
                w.width = s, w.height = s, placed = true;
            }
        }
        if (placed) {
            w.density = density;
            break;
        }
        density *= 0.85f;
    }
    if (w.width == 0) {  // pathological input: every chart gets one texel
        w.density = 0;
        w.width = w.height = maxSize;
        int x = 1, y = 1;
        for (Chart& c : w.charts) {
            c.width = c.height = 1;
            c.x = x, c.y = y;
            x += 2;
            if (x >= maxSize - 1)
                x = 1, y = std::min(maxSize - 2, y + 2);
        }
    }
    // Texture coordinates of every corner.
    const auto& tris = w.mesh->triangles;
    w.uv.assign(tris.size() * 6, 0.0f);
    for (const Chart& c : w.charts)
        for (int t : c.triangles)
            for (int k = 0; k < 3; ++k) {
                V3 p = tris[t].position[k];
                float u = (dot(p, c.tangent) - c.minU) * w.density + 1.0f + static_cast<float>(c.x);
                float v = (dot(p, c.bitangent) - c.minV) * w.density + 1.0f + static_cast<float>(c.y);
                if (w.density == 0)
                    u = static_cast<float>(c.x) + 0.5f, v = static_cast<float>(c.y) + 0.5f;
                w.uv[t * 6 + k * 2] = u / static_cast<float>(w.width);
                w.uv[t * 6 + k * 2 + 1] = v / static_cast<float>(w.height);
            }
}

// A layout the mesh brings (BakeMesh::uv): its charts are the triangles joined by edges whose ends
// share their lightmap coordinates, and the square image is sized so that the layout holds the
// wanted texels per unit (within minSize..maxSize).
void adoptLayout(MeshWork& w, const BakeOptions& options)
{
    const std::vector<float>& uv = w.mesh->uv;
    const std::size_t n = w.mesh->triangles.size();
    std::vector<int> parent(n);
    for (std::size_t t = 0; t < n; ++t)
        parent[t] = static_cast<int>(t);
    auto find = [&](int t) {
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    std::map<std::array<long long, 4>, int> edges;
    auto key = [&](std::size_t t, int k) {
        return std::pair{std::llround(uv[t * 6 + k * 2] * 65536.0), std::llround(uv[t * 6 + k * 2 + 1] * 65536.0)};
    };
    double uvArea = 0, area = 0;
    for (std::size_t t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) {
            auto a = key(t, k), b = key(t, (k + 1) % 3);
            if (b < a)
                std::swap(a, b);
            auto [it, fresh] = edges.insert({{a.first, a.second, b.first, b.second}, static_cast<int>(t)});
            if (!fresh)
                parent[find(static_cast<int>(t))] = find(it->second);
        }
        const float* q = &uv[t * 6];
        uvArea += std::fabs((q[2] - q[0]) * (q[5] - q[1]) - (q[4] - q[0]) * (q[3] - q[1])) * 0.5;
        area += w.area[t];
    }
    std::map<int, int> chartOfRoot;
    w.chartOf.assign(n, -1);
    for (std::size_t t = 0; t < n; ++t) {
        auto [it, fresh] = chartOfRoot.insert({find(static_cast<int>(t)), static_cast<int>(w.charts.size())});
        if (fresh)
            w.charts.emplace_back();
        w.chartOf[t] = it->second;
        w.charts[static_cast<std::size_t>(it->second)].triangles.push_back(static_cast<int>(t));
    }
    const float wanted = w.mesh->texelsPerUnit > 0 ? w.mesh->texelsPerUnit : options.texelsPerUnit;
    const int minSize = std::max(4, options.minSize), maxSize = std::max(minSize, options.maxSize);
    const double texels = uvArea > 0 ? area * wanted * wanted / uvArea : 0;
    int side = minSize;
    while (side < maxSize && static_cast<double>(side) * side < texels)
        side *= 2;
    w.width = w.height = side;
    w.density = texels > 0 ? wanted * static_cast<float>(std::min(1.0, side / std::sqrt(texels))) : 0;
    w.uv = uv;
}

// Closest point on triangle (2-D) to p, as barycentric coordinates.
void closestBarycentric(const float* a, const float* b, const float* c, const float* p, float& u, float& v, float& wgt)
{
    auto bary = [&](float px, float py, float& l0, float& l1, float& l2) {
        float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        if (std::fabs(d) < 1e-20f) {
            l0 = 1, l1 = 0, l2 = 0;
            return;
        }
        l0 = ((b[1] - c[1]) * (px - c[0]) + (c[0] - b[0]) * (py - c[1])) / d;
        l1 = ((c[1] - a[1]) * (px - c[0]) + (a[0] - c[0]) * (py - c[1])) / d;
        l2 = 1 - l0 - l1;
    };
    float l0, l1, l2;
    bary(p[0], p[1], l0, l1, l2);
    if (l0 >= 0 && l1 >= 0 && l2 >= 0) {
        u = l0, v = l1, wgt = l2;
        return;
    }
    // Outside: nearest point on the three edges.
    const float* pts[3] = {a, b, c};
    float best = 1e30f;
    for (int e = 0; e < 3; ++e) {
        const float* p0 = pts[e];
        const float* p1 = pts[(e + 1) % 3];
        float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
        float len2 = dx * dx + dy * dy;
        float s = len2 > 0 ? std::clamp(((p[0] - p0[0]) * dx + (p[1] - p0[1]) * dy) / len2, 0.0f, 1.0f) : 0.0f;
        float qx = p0[0] + s * dx, qy = p0[1] + s * dy;
        float d2 = (qx - p[0]) * (qx - p[0]) + (qy - p[1]) * (qy - p[1]);
        if (d2 < best) {
            best = d2;
            float l[3] = {0, 0, 0};
            l[e] = 1 - s;
            l[(e + 1) % 3] = s;
            u = l[0], v = l[1], wgt = l[2];
        }
    }
}

// Assigns every texel a sample point on the triangle that covers it (or lies nearest to it).
void rasterizeTexels(MeshWork& w)
{
    const auto& tris = w.mesh->triangles;
    const std::size_t count = static_cast<std::size_t>(w.width) * w.height;
    w.texelTriangle.assign(count, -1);
    w.texelPos.assign(count, {});
    w.texelNormal.assign(count, {});
    std::vector<float> dist(count, 1e30f);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        if (w.area[t] <= 0)
            continue;
        float a[2] = {w.uv[t * 6] * w.width, w.uv[t * 6 + 1] * w.height};
        float b[2] = {w.uv[t * 6 + 2] * w.width, w.uv[t * 6 + 3] * w.height};
        float c[2] = {w.uv[t * 6 + 4] * w.width, w.uv[t * 6 + 5] * w.height};
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({a[0], b[0], c[0]}))) - 1);
        int x1 = std::min(w.width - 1, static_cast<int>(std::floor(std::max({a[0], b[0], c[0]}))) + 1);
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({a[1], b[1], c[1]}))) - 1);
        int y1 = std::min(w.height - 1, static_cast<int>(std::floor(std::max({a[1], b[1], c[1]}))) + 1);
        const int chart = w.chartOf[t];
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float p[2] = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                float l0 = 1, l1 = 0, l2 = 0;
                closestBarycentric(a, b, c, p, l0, l1, l2);
                float qx = l0 * a[0] + l1 * b[0] + l2 * c[0], qy = l0 * a[1] + l1 * b[1] + l2 * c[1];
                float d = (qx - p[0]) * (qx - p[0]) + (qy - p[1]) * (qy - p[1]);
                if (d > 0.75f * 0.75f)  // only texels the triangle touches (with bilinear reach)
                    continue;
                std::size_t i = static_cast<std::size_t>(y) * w.width + x;
                int owner = w.texelTriangle[i];
                if (owner >= 0 && w.chartOf[owner] != chart && dist[i] <= d)
                    continue;
                if (owner >= 0 && w.chartOf[owner] == chart && dist[i] <= d)
                    continue;
                dist[i] = d;
                w.texelTriangle[i] = static_cast<int>(t);
                const BakeTriangle& tri = tris[t];
                w.texelPos[i] = tri.position[0] * l0 + tri.position[1] * l1 + tri.position[2] * l2;
                V3 n = unit(tri.normal[0]) * l0 + unit(tri.normal[1]) * l1 +
                       unit(tri.normal[2]) * l2;
                if (dot(n, n) < 1e-8f || dot(n, w.faceNormal[t]) <= 0.05f)
                    n = w.faceNormal[t];
                w.texelNormal[i] = unit(n);
            }
    }
}

// ---- the Embree scene ----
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

bool cutOut(const BakeMesh& m) { return !m.alpha.empty(); }

// Alpha of a cut-out mesh at barycentric (u, v) of a triangle; the texture repeats.
bool opaqueAt(const BakeMesh& m, unsigned triangle, float u, float v)
{
    const float* t = &m.textureUv[static_cast<std::size_t>(triangle) * 6];
    float b0 = 1 - u - v;
    float s = t[0] * b0 + t[2] * u + t[4] * v, r = t[1] * b0 + t[3] * u + t[5] * v;
    s -= std::floor(s), r -= std::floor(r);
    int x = std::min(m.alphaWidth - 1, static_cast<int>(s * static_cast<float>(m.alphaWidth)));
    int y = std::min(m.alphaHeight - 1, static_cast<int>(r * static_cast<float>(m.alphaHeight)));
    return m.alpha[static_cast<std::size_t>(y) * m.alphaWidth + x] >= 128;
}

// Embree hit filter of cut-out meshes: a hit where the texture is clear is no hit.
void cutOutFilter(const RTCFilterFunctionNArguments* args)
{
    const auto* mesh = static_cast<const BakeMesh*>(args->geometryUserPtr);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1)
            continue;
        unsigned prim = RTCHitN_primID(args->hit, args->N, i);
        if (!opaqueAt(*mesh, prim, RTCHitN_u(args->hit, args->N, i), RTCHitN_v(args->hit, args->N, i)))
            args->valid[i] = 0;
    }
}

bool buildRayScene(RayScene& rs, const std::vector<MeshWork>& works, std::string& error)
{
    rs.device = rtcNewDevice("threads=1");
    if (!rs.device) {
        error = "Embree device could not be created";
        return false;
    }
    rs.scene = rtcNewScene(rs.device);
    rtcSetSceneBuildQuality(rs.scene, RTC_BUILD_QUALITY_HIGH);
    for (const MeshWork& w : works) {
        if (!w.mesh->castsShadow || w.mesh->triangles.empty())
            continue;
        const auto& tris = w.mesh->triangles;
        RTCGeometry geom = rtcNewGeometry(rs.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), tris.size() * 3));
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), tris.size()));
        for (std::size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                vb[(t * 3 + k) * 3] = tris[t].position[k].x;
                vb[(t * 3 + k) * 3 + 1] = tris[t].position[k].y;
                vb[(t * 3 + k) * 3 + 2] = tris[t].position[k].z;
                ib[t * 3 + k] = static_cast<unsigned>(t * 3 + k);
            }
        if (cutOut(*w.mesh)) {
            rtcSetGeometryUserData(geom, const_cast<BakeMesh*>(w.mesh));
            rtcSetGeometryIntersectFilterFunction(geom, cutOutFilter);
            rtcSetGeometryOccludedFilterFunction(geom, cutOutFilter);
        }
        rtcCommitGeometry(geom);
        unsigned id = rtcAttachGeometry(rs.scene, geom);
        rtcReleaseGeometry(geom);
        if (rs.meshOfGeometry.size() <= id)
            rs.meshOfGeometry.resize(id + 1, -1);
        rs.meshOfGeometry[id] = w.index;
    }
    rtcCommitScene(rs.scene);
    return true;
}

bool occluded(const RayScene& rs, V3 from, V3 dir, float distance)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = from.x, ray.org_y = from.y, ray.org_z = from.z;
    ray.dir_x = dir.x, ray.dir_y = dir.y, ray.dir_z = dir.z;
    ray.tnear = 0;
    ray.tfar = distance;
    ray.mask = 0xFFFFFFFF;
    rtcOccluded1(rs.scene, &context, &ray);
    return ray.tfar < 0;
}

struct Hit {
    bool hit = false;
    float t = 0, u = 0, v = 0;
    int mesh = -1, triangle = -1;
};
Hit intersect(const RayScene& rs, V3 from, V3 dir, float distance)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = from.x, rh.ray.org_y = from.y, rh.ray.org_z = from.z;
    rh.ray.dir_x = dir.x, rh.ray.dir_y = dir.y, rh.ray.dir_z = dir.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = distance;
    rh.ray.mask = 0xFFFFFFFF;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(rs.scene, &context, &rh);
    Hit h;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return h;
    h.hit = true;
    h.t = rh.ray.tfar;
    h.u = rh.hit.u, h.v = rh.hit.v;
    h.mesh = rs.meshOfGeometry[rh.hit.geomID];
    h.triangle = static_cast<int>(rh.hit.primID);
    return h;
}

// ---- lighting ----
struct LightSet {
    const std::vector<BakeLight>* lights;
    const std::vector<BakeWindow>* windows;
    std::vector<float> windowScale;  // turns a window's intensity into its radiance
};

// Light arriving at a point with normal n from every light and window, with soft shadows.
V3 directLight(const RayScene& rs, const LightSet& ls, V3 p, V3 n, int samples, std::uint32_t seed)
{
    V3 sum;
    V3 origin = p + n * kSurfaceOffset;
    for (std::size_t li = 0; li < ls.lights->size(); ++li) {
        const BakeLight& L = (*ls.lights)[li];
        if (L.reachMax.x > L.reachMin.x &&
            (p.x < L.reachMin.x || p.y < L.reachMin.y || p.z < L.reachMin.z || p.x > L.reachMax.x ||
             p.y > L.reachMax.y || p.z > L.reachMax.z))
            continue;
        V3 c = L.position;
        V3 d = c - p;
        float dist = length(d);
        if (dist >= L.range || dist < 1e-3f)
            continue;
        V3 dir = d * (1.0f / dist);
        float cosTheta = dot(n, dir);
        float slack = std::min(1.0f, L.radius / dist);
        if (cosTheta <= -slack)
            continue;
        float r = dist / L.range;
        float window = (1 - r * r) * (1 - r * r);
        float falloff = 1.0f / (1.0f + (dist / std::max(1.0f, L.falloff)) * (dist / std::max(1.0f, L.falloff)));
        float shade = 1;
        V3 axis = L.direction;
        if (dot(axis, axis) > 0) {
            float c0 = std::clamp(L.coneCos, -0.95f, 0.95f);
            float x = std::clamp((dot(normalize(axis), dir * -1.0f) - (c0 - 0.08f)) / 0.16f, 0.0f, 1.0f);
            shade = L.spill + (1 - L.spill) * x * x * (3 - 2 * x);
        }
        if (shade <= 0)
            continue;
        V3 t, b;
        frame(dir, t, b);
        std::uint32_t h = hashInt(seed ^ (0x9e3779b9u * static_cast<std::uint32_t>(li + 1)));
        float ox = unitFloat(h), oy = unitFloat(hashInt(h));
        // Visibility and cosine of one point on the emitter (cosine 0: faces away).
        auto probe = [&](int s, int n2, bool cast, bool& seen) {
            float a, bb;
            hammersley(s, n2, ox, oy, a, bb);
            float rad = std::sqrt(a) * L.radius, phi = 2 * kPi * bb;
            V3 target = c + t * (rad * std::cos(phi)) + b * (rad * std::sin(phi));
            V3 to = target - origin;
            float len = length(to);
            V3 sd = to * (1.0f / len);
            float cs = dot(n, sd);
            seen = cs > 0 && (!cast || !occluded(rs, origin, sd, len - 0.01f));
            return cs;
        };
        // A few rays first: when they all agree (fully lit or fully shaded, as most texels are),
        // the full set would agree too.
        const int first = std::min(samples, 8);
        int visible = 0, facing = 0;
        for (int s = 0; s < first; ++s) {
            bool seen = false;
            if (probe(s, first, true, seen) > 0)
                ++facing;
            visible += seen;
        }
        if (visible == 0 && facing > 0)
            continue;
        const bool cast = visible != facing || facing == 0;
        visible = 0;
        float lambert = 0;
        for (int s = 0; s < samples; ++s) {
            bool seen = false;
            float cs = probe(s, samples, cast, seen);
            if (seen) {
                ++visible;
                lambert += cs;
            }
        }
        if (visible == 0)
            continue;
        float e = L.intensity * shade * window * falloff * (lambert / static_cast<float>(samples));
        sum = sum + L.colour * e;
    }
    for (std::size_t wi = 0; wi < ls.windows->size(); ++wi) {
        const BakeWindow& W = (*ls.windows)[wi];
        V3 c0 = W.corner, eu = W.edgeU, ev = W.edgeV;
        V3 wn = unit(cross(eu, ev));
        V3 centre = c0 + eu * 0.5f + ev * 0.5f;
        float dc = length(centre - p);
        if (dc >= W.range)
            continue;
        if (dot(p - c0, wn) <= 0)  // behind the window
            continue;
        float r = dc / W.range;
        float window = (1 - r * r) * (1 - r * r);
        std::uint32_t h = hashInt(seed ^ (0x85ebca6bu * static_cast<std::uint32_t>(wi + 7)));
        float ox = unitFloat(h), oy = unitFloat(hashInt(h));
        // A window hidden from a few points of its pane is hidden (other rooms, behind walls).
        const int first = std::min(samples, 8);
        bool any = false;
        for (int s = 0; s < first && !any; ++s) {
            float a, bb;
            hammersley(s, first, ox, oy, a, bb);
            V3 q = c0 + eu * a + ev * bb + wn * 0.5f;
            V3 to = q - origin;
            float len = length(to);
            V3 sd = to * (1.0f / len);
            any = dot(n, sd) > 0 && -dot(wn, sd) > 0 && !occluded(rs, origin, sd, len - 0.01f);
        }
        if (!any)
            continue;
        float e = 0;
        for (int s = 0; s < samples; ++s) {
            float a, bb;
            hammersley(s, samples, ox, oy, a, bb);
            V3 q = c0 + eu * a + ev * bb + wn * 0.5f;
            V3 to = q - origin;
            float len2 = dot(to, to);
            float len = std::sqrt(len2);
            V3 sd = to * (1.0f / len);
            float cr = dot(n, sd), cl = -dot(wn, sd);
            if (cr <= 0 || cl <= 0)
                continue;
            if (!occluded(rs, origin, sd, len - 0.01f))
                e += cr * cl / std::max(len2, 100.0f);
        }
        e *= ls.windowScale[wi] / static_cast<float>(samples);
        sum = sum + W.colour * (W.intensity * window * e);
    }
    return sum;
}

// Bilinear read of a per-texel map at a lightmap coordinate.
V3 sampleMap(const MeshWork& w, const std::vector<V3>& map, float u, float v)
{
    float x = u * w.width - 0.5f, y = v * w.height - 0.5f;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy) {
        xx = std::clamp(xx, 0, w.width - 1);
        yy = std::clamp(yy, 0, w.height - 1);
        return map[static_cast<std::size_t>(yy) * w.width + xx];
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Light leaving a hit point (albedo times received light, plus emission).
V3 outgoing(const std::vector<MeshWork>& works, const Hit& h, bool useTotal)
{
    const MeshWork& w = works[h.mesh];
    const BakeMesh& m = *w.mesh;
    V3 received;
    float b0 = 1 - h.u - h.v;
    if (m.lightmapped && w.width > 0) {
        const float* uv = &w.uv[static_cast<std::size_t>(h.triangle) * 6];
        float u = uv[0] * b0 + uv[2] * h.u + uv[4] * h.v;
        float v = uv[1] * b0 + uv[3] * h.u + uv[5] * h.v;
        received = sampleMap(w, useTotal ? w.total : w.direct, u, v);
    } else if (!w.cornerLight.empty()) {
        const V3* c = &w.cornerLight[static_cast<std::size_t>(h.triangle) * 3];
        received = c[0] * b0 + c[1] * h.u + c[2] * h.v;
    }
    return mul(received, m.albedo) + m.emission;
}

// Cosine-weighted hemisphere gather: bounced light and the unoccluded fraction for the ambient term.
void gather(const RayScene& rs, const std::vector<MeshWork>& works, V3 p, V3 n, int samples, float aoDistance,
            std::uint32_t seed, bool useTotal, V3& bounce, float& openness)
{
    V3 t, b;
    frame(n, t, b);
    // Rotate the frame per texel so neighbouring texels do not share the same directions.
    float rot = 2 * kPi * unitFloat(hashInt(seed ^ 0x51ed270bu));
    V3 t2 = t * std::cos(rot) + b * std::sin(rot), b2 = cross(n, t2);
    float ox = unitFloat(hashInt(seed ^ 0x2545f491u)), oy = unitFloat(hashInt(seed ^ 0x9e3779b9u));
    V3 origin = p + n * kSurfaceOffset;
    V3 sum;
    float open = 0;
    for (int s = 0; s < samples; ++s) {
        float a, bb;
        hammersley(s, samples, ox, oy, a, bb);
        float r = std::sqrt(a), phi = 2 * kPi * bb;
        V3 dir = unit(t2 * (r * std::cos(phi)) + b2 * (r * std::sin(phi)) + n * std::sqrt(std::max(0.0f, 1 - a)));
        Hit h = intersect(rs, origin, dir, 1e6f);
        if (!h.hit) {
            open += 1;
            continue;
        }
        float occ = std::clamp(h.t / aoDistance, 0.0f, 1.0f);
        open += occ * occ;
        const MeshWork& hw = works[h.mesh];
        // Back of a surface: inside solid geometry (cut-out leaves are lit on both sides).
        if (dot(hw.faceNormal[h.triangle], dir) >= 0 && !cutOut(*hw.mesh))
            continue;
        sum = sum + outgoing(works, h, useTotal);
    }
    bounce = sum * (1.0f / static_cast<float>(samples));
    openness = open / static_cast<float>(samples);
}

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

// Smooths a noisy per-texel map within each chart, weighting texels by normal agreement.
void denoise(MeshWork& w, std::vector<V3>& map, int radius)
{
    std::vector<V3> out = map;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * w.width + x;
            int t = w.texelTriangle[i];
            if (t < 0)
                continue;
            int chart = w.chartOf[t];
            V3 sum;
            float weight = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w.width || yy >= w.height)
                        continue;
                    std::size_t j = static_cast<std::size_t>(yy) * w.width + xx;
                    int tj = w.texelTriangle[j];
                    if (tj < 0 || w.chartOf[tj] != chart)
                        continue;
                    float nd = dot(w.texelNormal[i], w.texelNormal[j]);
                    if (nd < 0.8f)
                        continue;
                    float wt = nd * (1.0f / (1.0f + static_cast<float>(dx * dx + dy * dy)));
                    sum = sum + map[j] * wt;
                    weight += wt;
                }
            if (weight > 0)
                out[i] = sum * (1.0f / weight);
        }
    map.swap(out);
}

// Fills every empty texel from its nearest filled neighbours, ring by ring, so that filtering and
// mipmaps never reach unlit background.
void dilate(const MeshWork& w, std::vector<V3>& map)
{
    const int W = w.width, H = w.height;
    std::vector<std::uint8_t> filled(map.size(), 0);
    std::vector<int> ring;
    for (std::size_t i = 0; i < map.size(); ++i)
        filled[i] = w.texelTriangle[i] >= 0;
    for (std::size_t i = 0; i < map.size(); ++i)
        if (!filled[i]) {
            int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < W && yy < H && filled[static_cast<std::size_t>(yy) * W + xx]) {
                        dx = dy = 2;
                        ring.push_back(static_cast<int>(i));
                    }
                }
        }
    bool any = std::any_of(filled.begin(), filled.end(), [](std::uint8_t f) { return f != 0; });
    if (!any)
        return;
    std::vector<std::uint8_t> queued(map.size(), 0);
    for (int i : ring)
        queued[i] = 1;
    while (!ring.empty()) {
        std::vector<V3> values(ring.size());
        for (std::size_t r = 0; r < ring.size(); ++r) {
            int x = ring[r] % W, y = ring[r] / W;
            V3 sum;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H)
                        continue;
                    std::size_t j = static_cast<std::size_t>(yy) * W + xx;
                    if (filled[j])
                        sum = sum + map[j], ++n;
                }
            values[r] = n ? sum * (1.0f / static_cast<float>(n)) : V3{};
        }
        std::vector<int> nextRing;
        for (std::size_t r = 0; r < ring.size(); ++r) {
            map[ring[r]] = values[r];
            filled[ring[r]] = 1;
        }
        for (int i : ring) {
            int x = i % W, y = i / W;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H)
                        continue;
                    std::size_t j = static_cast<std::size_t>(yy) * W + xx;
                    if (!filled[j] && !queued[j]) {
                        queued[j] = 1;
                        nextRing.push_back(static_cast<int>(j));
                    }
                }
        }
        ring.swap(nextRing);
    }
}

std::uint8_t encode(float v, float exposure)
{
    // Exponential shoulder: bright pools keep their gradient instead of clipping to white, then
    // a mild display lift for the dim corners.
    float x = std::max(0.0f, v * exposure);
    x = 1.0f - std::exp(-1.5f * x);
    x = std::pow(x, 1.0f / 1.25f);
    return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f));
}

// ---- cache ----
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> serialize(const std::vector<BakedLightmap>& maps, std::uint64_t hash)
{
    std::vector<std::uint8_t> out{'V', 'L', 'M', 'C'};
    putU32(out, static_cast<std::uint32_t>(hash));
    putU32(out, static_cast<std::uint32_t>(hash >> 32));
    putU32(out, static_cast<std::uint32_t>(maps.size()));
    for (const BakedLightmap& m : maps) {
        putU32(out, static_cast<std::uint32_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        putU32(out, static_cast<std::uint32_t>(m.width));
        putU32(out, static_cast<std::uint32_t>(m.height));
        putU32(out, static_cast<std::uint32_t>(m.rgb.size()));
        out.insert(out.end(), m.rgb.begin(), m.rgb.end());
        putU32(out, static_cast<std::uint32_t>(m.uv.size()));
        const auto* p = reinterpret_cast<const std::uint8_t*>(m.uv.data());
        out.insert(out.end(), p, p + m.uv.size() * sizeof(float));
    }
    return out;
}

bool deserialize(const std::vector<std::uint8_t>& in, std::uint64_t hash, const std::vector<BakeMesh>& meshes,
                 std::vector<BakedLightmap>& maps)
{
    std::size_t pos = 0;
    auto u32 = [&](std::uint32_t& v) {
        if (in.size() - pos < 4)
            return false;
        v = in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16) | (static_cast<std::uint32_t>(in[pos + 3]) << 24);
        pos += 4;
        return true;
    };
    if (in.size() < 16 || std::memcmp(in.data(), "VLMC", 4) != 0)
        return false;
    pos = 4;
    std::uint32_t lo, hi, count;
    if (!u32(lo) || !u32(hi) || !u32(count))
        return false;
    if ((static_cast<std::uint64_t>(hi) << 32 | lo) != hash || count != meshes.size())
        return false;
    maps.assign(count, {});
    for (std::uint32_t i = 0; i < count; ++i) {
        BakedLightmap& m = maps[i];
        std::uint32_t n, w, h;
        if (!u32(n) || in.size() - pos < n)
            return false;
        m.name.assign(reinterpret_cast<const char*>(in.data() + pos), n);
        pos += n;
        if (!u32(w) || !u32(h) || !u32(n) || w > 16384 || h > 16384 || n != static_cast<std::uint64_t>(w) * h * 3 ||
            in.size() - pos < n)
            return false;
        m.width = static_cast<int>(w), m.height = static_cast<int>(h);
        m.rgb.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (!u32(n) || (n != 0 && n != meshes[i].triangles.size() * 6) || (in.size() - pos) / sizeof(float) < n)
            return false;
        m.uv.resize(n);
        if (n > 0)
            std::memcpy(m.uv.data(), in.data() + pos, n * sizeof(float));
        pos += n * sizeof(float);
    }
    return pos == in.size();
}

}  // namespace

bool decodeLightmapCache(const std::vector<std::uint8_t>& bytes, std::uint64_t inputHash,
                         const std::vector<BakeMesh>& meshes, std::vector<BakedLightmap>& out)
{
    return deserialize(bytes, inputHash, meshes, out);
}

std::vector<std::uint8_t> BakedLightmap::tga() const
{
    if (width <= 0 || height <= 0)
        return {};
    return textures::encodeTga(width, height, 3, rgb);
}

std::uint64_t bakeInputHash(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                            const std::vector<BakeWindow>& windows, const BakeOptions& o)
{
    Hasher h;
    h.str(kBakerVersion);
    h.i(static_cast<std::int64_t>(meshes.size()));
    for (const BakeMesh& m : meshes) {
        h.str(m.name);
        h.i(m.lightmapped), h.i(m.castsShadow);
        h.vec(m.albedo), h.vec(m.emission), h.f(m.texelsPerUnit);
        h.i(static_cast<std::int64_t>(m.triangles.size()));
        for (const BakeTriangle& t : m.triangles)
            for (int k = 0; k < 3; ++k)
                h.vec(t.position[k]), h.vec(t.normal[k]);
        if (!m.uv.empty()) {
            h.str("uv");
            for (float f : m.uv)
                h.f(f);
        }
        h.i(static_cast<std::int64_t>(m.textureUv.size()));
        for (float f : m.textureUv)
            h.f(f);
        h.i(m.alphaWidth), h.i(m.alphaHeight), h.i(static_cast<std::int64_t>(m.alpha.size()));
        h.bytes(m.alpha.data(), m.alpha.size());
    }
    h.i(static_cast<std::int64_t>(lights.size()));
    for (const BakeLight& l : lights)
        h.vec(l.position), h.vec(l.colour), h.f(l.intensity), h.f(l.range), h.f(l.radius), h.f(l.falloff),
            h.vec(l.direction), h.f(l.coneCos), h.f(l.spill), h.vec(l.reachMin), h.vec(l.reachMax);
    h.i(static_cast<std::int64_t>(windows.size()));
    for (const BakeWindow& w : windows)
        h.vec(w.corner), h.vec(w.edgeU), h.vec(w.edgeV), h.vec(w.colour), h.f(w.intensity), h.f(w.range);
    h.f(o.texelsPerUnit), h.i(o.minSize), h.i(o.maxSize), h.i(o.padding), h.i(o.shadowSamples);
    h.i(o.gatherSamples), h.i(o.bounces), h.f(o.aoDistance), h.vec(o.ambient), h.f(o.exposure);
    return h.h;
}

BakeResult bakeLightmaps(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                         const std::vector<BakeWindow>& windows, const BakeOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    auto progress = [&](int percent) {
        if (options.progress)
            options.progress(percent);
    };
    BakeResult result;
    result.inputHash = bakeInputHash(meshes, lights, windows, options);
    auto finish = [&]() {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };

    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(result.inputHash));
    std::filesystem::path cacheFile;
    if (!options.cacheDir.empty()) {
        cacheFile = std::filesystem::path(options.cacheDir) / (std::string("lightmaps-") + hex + ".bin");
        std::ifstream in(cacheFile, std::ios::binary);
        if (in) {
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (deserialize(bytes, result.inputHash, meshes, result.lightmaps)) {
                result.fromCache = true;
                progress(100);
                return finish();
            }
            result.lightmaps.clear();
        }
    }

    for (const BakeMesh& m : meshes)
        for (const BakeTriangle& t : m.triangles)
            for (int k = 0; k < 3; ++k)
                for (float c : {t.position[k].x, t.position[k].y, t.position[k].z, t.normal[k].x, t.normal[k].y,
                                t.normal[k].z})
                    if (!std::isfinite(c)) {
                        result.error = "mesh \"" + m.name + "\" has a position or normal that is not a finite number";
                        return finish();
                    }

    for (const BakeMesh& m : meshes) {
        if (m.uv.empty())
            continue;
        if (m.uv.size() != m.triangles.size() * 6) {
            result.error = "mesh \"" + m.name + "\" has lightmap coordinates for another number of triangles";
            return finish();
        }
        for (float c : m.uv)
            if (!(c >= 0.0f && c <= 1.0f)) {
                result.error = "mesh \"" + m.name + "\" has lightmap coordinates outside 0 to 1";
                return finish();
            }
    }

    for (const BakeMesh& m : meshes)
        if (cutOut(m) && (m.alphaWidth <= 0 || m.alphaHeight <= 0 ||
                          m.alpha.size() != static_cast<std::size_t>(m.alphaWidth) * m.alphaHeight ||
                          m.textureUv.size() != m.triangles.size() * 6 ||
                          !std::all_of(m.textureUv.begin(), m.textureUv.end(), [](float f) { return std::isfinite(f); }))) {
            result.error = "mesh \"" + m.name + "\" has an alpha mask or texture coordinates of the wrong size";
            return finish();
        }

    auto finite = [](std::initializer_list<float> values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const BakeLight& l = lights[i];
        if (!finite({l.position.x, l.position.y, l.position.z, l.colour.x, l.colour.y, l.colour.z, l.intensity, l.range,
                     l.radius, l.falloff})) {
            result.error = "light " + std::to_string(i) + " has a value that is not a finite number";
            return finish();
        }
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const BakeWindow& w = windows[i];
        if (!finite({w.corner.x, w.corner.y, w.corner.z, w.edgeU.x, w.edgeU.y, w.edgeU.z, w.edgeV.x, w.edgeV.y,
                     w.edgeV.z, w.colour.x, w.colour.y, w.colour.z, w.intensity, w.range})) {
            result.error = "window " + std::to_string(i) + " has a value that is not a finite number";
            return finish();
        }
    }

    const int threads =
        options.threads > 0 ? options.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int shadowSamples = std::max(1, options.shadowSamples);
    const int gatherSamples = std::max(1, options.gatherSamples);
    const float aoDistance = std::max(1.0f, options.aoDistance);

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
    // Charts and texels of the lightmapped meshes (independent per mesh).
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

    progress(5);
    RayScene rs;
    if (!buildRayScene(rs, works, result.error))
        return finish();
    progress(10);

    LightSet ls{&lights, &windows, {}};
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
        ls.windowScale.push_back(e > 0 ? 1.0f / e : 0.0f);
    }

    // Flat list of texels to work on: (mesh, texel).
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
    auto seedOf = [](int mesh, int texel) {
        return hashInt(static_cast<std::uint32_t>(texel) * 0x9e3779b1u ^ hashInt(static_cast<std::uint32_t>(mesh) + 17u));
    };

    // Move sample points out of solid geometry: a short probe that hits the back of a surface
    // means the point lies behind it (under a wall standing on the floor), so step past that face.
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

    // Occluder meshes: light at every triangle corner, for the bounce.
    {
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

    // Direct light.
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
    progress(40);

    // Ambient occlusion and bounces.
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
        progress(40 + 55 * (pass + 1) / std::max(1, bounces));
    }

    result.lightmaps.resize(works.size());
    for (MeshWork& w : works) {
        BakedLightmap& out = result.lightmaps[w.index];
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

    progress(100);
    if (!cacheFile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cacheFile.parent_path(), ec);
        std::vector<std::uint8_t> bytes = serialize(result.lightmaps, result.inputHash);
        std::string error;
        const bool written = platform::replaceFile(cacheFile.string(), bytes, error);
        // Only the newest bake is worth keeping: drop results of earlier inputs.
        if (written)
            for (const auto& entry : std::filesystem::directory_iterator(cacheFile.parent_path(), ec)) {
                const std::string name = entry.path().filename().string();
                if (entry.path() != cacheFile && name.rfind("lightmaps-", 0) == 0 && entry.path().extension() == ".bin")
                    std::filesystem::remove(entry.path(), ec);
            }
    }
    return finish();
}

}  // namespace velmora::authoring::baker
