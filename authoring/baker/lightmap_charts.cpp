// Lightmap charts: triangles joined into flat charts, packed into each mesh's image (or a layout
// the mesh brings), and every texel given the sample point on the triangle that covers it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "authoring/baker/lightmap_work.h"

namespace velmora::authoring::baker::detail {

namespace {

// Both triangles are three (x, y) pairs in the plane of one chart, in world units. One axis on
// which their extents lie apart settles it as no overlap; only when all the edge normals fail to
// part them does it return true.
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
            // An edge without length has no normal, and dividing by len would spoil the test.
            if (len < 1e-12f)
                continue;
            nx /= len, ny /= len;
            float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
            for (int k = 0; k < 3; ++k) {
                float pa = a[k * 2] * nx + a[k * 2 + 1] * ny, pb = b[k * 2] * nx + b[k * 2 + 1] * ny;
                minA = std::min(minA, pa), maxA = std::max(maxA, pa);
                minB = std::min(minB, pb), maxB = std::max(maxB, pb);
            }
            // The tolerance is 0.001 units for triangles up to one unit across and grows with
            // larger ones: with an extent of 100 units it is 0.1. Overlaps thinner than that are
            // accepted.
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

// Rounds to a grid rather than comparing distances: x = 1.003 gives 64 and x = 1.01 gives 65, so
// two close points on either side of a rounding step stay separate corners.
VertexKey keyOf(V3 p) { return {std::llround(p.x * 64.0), std::llround(p.y * 64.0), std::llround(p.z * 64.0)}; }

}  // namespace

// Grows charts by flood fill from seeds in input order, so the same mesh always gives the same
// charts. Needs faceNormal and area filled in beforehand and charts empty, and leaves each
// triangle with its chart's number in chartOf. The bounds it stores are in world units, which
// layoutLightmap scales to texels.
void buildCharts(MeshWork& w)
{
    const auto& tris = w.mesh->triangles;
    const int n = static_cast<int>(tris.size());
    // Adjacency over shared edges (positions welded at 1/64 unit).
    std::map<VertexKey, int> ids;
    std::vector<std::array<int, 3>> corner(n);
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            // The size is read before the insertion, so a new position gets the next free number
            // and a known one keeps its own.
            auto [it, added] = ids.emplace(keyOf(tris[t].position[k]), static_cast<int>(ids.size()));
            corner[t][k] = it->second;
        }
    std::map<std::pair<int, int>, std::vector<int>> edges;
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            int a = corner[t][k], b = corner[t][(k + 1) % 3];
            // Two faces usually run along their common edge in opposite directions; putting the
            // smaller id first gives both the same key.
            edges[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    std::vector<std::vector<int>> neighbours(n);
    // An edge may carry more than two triangles, and each becomes a neighbour of all the others. A
    // pair that shares two edges is listed twice, which the chartOf test below absorbs.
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
        // proj has one slot per triangle for all charts, so a triangle must be projected anew for
        // each chart that tries it: the slot may still hold coordinates in the plane of a chart
        // that turned it down.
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
                // A triangle without area cannot join another's chart, but the seed loop has no
                // such test, so it opens one itself and no triangle stays at -1.
                if (w.chartOf[nb] >= 0 || w.area[nb] <= 0)
                    continue;
                // Compared with the seed's normal, not the neighbour's, so that a curved surface
                // cannot drift away step by step. For unit normals 0.94 is about 20 degrees, which
                // limits the shrinking of a face in the projection to 6 percent.
                if (dot(w.faceNormal[nb], chart.normal) < 0.94f)
                    continue;
                project(nb);
                bool overlap = false;
                // Similar normals do not rule out overlap: a spiral ramp comes round above itself.
                // A triangle refused here stays free, to be tried from another neighbour or to
                // seed a later chart.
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

namespace {

// Skyline packing (lowest position first) of the charts at the given density into width x height,
// keeping `padding` free texels around every chart; false when they do not fit.
bool packCharts(MeshWork& w, float density, int width, int height, int padding)
{
    std::vector<int> order(w.charts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        Chart& c = w.charts[i];
        // The extra 2 is a border of one texel on each side, which layoutLightmap relies on when
        // it offsets the coordinates by 1. An extent of 40 units at density 0.125 gives 5 + 2 = 7
        // texels.
        c.width = static_cast<int>(std::ceil((c.maxU - c.minU) * density)) + 2;
        c.height = static_cast<int>(std::ceil((c.maxV - c.minV) * density)) + 2;
        order[i] = static_cast<int>(i);
    }
    // Tall charts go first, as low ones fit the remaining steps more easily. The stable sort keeps
    // equal charts in input order, so the layout is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Chart &ca = w.charts[a], &cb = w.charts[b];
        return ca.height != cb.height ? ca.height > cb.height : ca.width > cb.width;
    });
    struct Segment {
        int x, y, width;
    };
    // The segments run from left to right without gaps up to the image's right side. Starting at
    // padding keeps the left and bottom borders free; the padding added to each chart's own size
    // does the same at the right and top.
    std::vector<Segment> sky{{padding, padding, width - padding}};
    for (int idx : order) {
        Chart& c = w.charts[idx];
        const int cw = c.width + padding, ch = c.height + padding;
        int bestY = 1 << 30, bestX = 0;
        std::size_t bestI = 0;
        for (std::size_t i = 0; i < sky.size(); ++i) {
            int x = sky[i].x;
            // Later segments start further right, so none of them can fit either.
            if (x + cw > width)
                break;
            int y = 0, covered = 0;
            for (std::size_t j = i; j < sky.size() && covered < cw; ++j) {
                // The chart has to rest on the highest segment beneath its whole width.
                y = std::max(y, sky[j].y);
                covered = sky[j].x + sky[j].width - x;
            }
            if (covered < cw || y + ch > height)
                continue;
            // Only a strictly lower place wins, so among equal heights the leftmost is taken.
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
        // Segments wholly under the chart vanish and one reaching beyond it keeps its right part.
        // With padding 4 and width 16, a chart of 7 x 5 turns {4, 4, 12} into {4, 13, 11} and {15,
        // 4, 1}.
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

}  // namespace

// Runs after buildCharts and expects w.width to be 0 on entry, which is how it tells below that no
// attempt succeeded. It looks for the smallest image that takes the charts at the wanted density,
// and lowers the density when even the largest does not.
void layoutLightmap(MeshWork& w, const BakeOptions& options)
{
    const float wanted = w.mesh->texelsPerUnit > 0 ? w.mesh->texelsPerUnit : options.texelsPerUnit;
    const int padding = std::max(1, options.padding);
    const int minSize = std::max(4, options.minSize), maxSize = std::max(minSize, options.maxSize);
    float density = std::max(1e-4f, wanted);
    for (int attempt = 0; attempt < 200; ++attempt) {
        double areaTexels = 0;
        // Each chart counts with its border of 2 and its padding; the factor 1.15 below allows for
        // gaps the packing leaves.
        for (const Chart& c : w.charts)
            areaTexels += ((c.maxU - c.minU) * density + 2 + padding) * ((c.maxV - c.minV) * density + 2 + padding);
        int side = minSize;
        while (side < maxSize && static_cast<double>(side) * side < areaTexels * 1.15)
            side *= 2;
        bool placed = false;
        // Try a half-height image first, then the square, then one size up.
        for (int s = side; s <= maxSize && !placed; s *= 2) {
            // Doubling the side can overshoot. With minSize 16 and 1000 texels of charts, 1150 are
            // wanted: 32 x 32 is too small, 64 x 64 has 4096, and 64 x 32 with 2048 may do.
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
        // Each step takes about 28 percent off the charts' area, but borders and padding stay, so
        // a mesh with very many charts can fail at any density.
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
            // The texels lie two apart, leaving one free between them. Once the rows run out, y
            // stays on the last one and further charts share its texels.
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
                // The 1 skips the chart's border texel. For a chart at x = 4, a corner 40 units
                // from minU at density 0.125 lands at 5 + 1 + 4 = 10 texels, which is u = 0.625 in
                // an image 16 wide.
                float u = (dot(p, c.tangent) - c.minU) * w.density + 1.0f + static_cast<float>(c.x);
                float v = (dot(p, c.bitangent) - c.minV) * w.density + 1.0f + static_cast<float>(c.y);
                // Density 0 marks the one-texel charts, which have no border to skip: all corners
                // go to the centre of that texel.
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
    // Union-find: follows the parents to the group's root and shortens the path on the way, so
    // later lookups stay quick.
    auto find = [&](int t) {
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    std::map<std::array<long long, 4>, int> edges;
    auto key = [&](std::size_t t, int k) {
        // Rounded to 1/65536 of the image, so that tiny float differences between two corners do
        // not split a chart.
        return std::pair{std::llround(uv[t * 6 + k * 2] * 65536.0), std::llround(uv[t * 6 + k * 2 + 1] * 65536.0)};
    };
    double uvArea = 0, area = 0;
    for (std::size_t t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) {
            auto a = key(t, k), b = key(t, (k + 1) % 3);
            if (b < a)
                std::swap(a, b);
            // The first triangle on an edge stays in the map, and each later one with the same
            // edge is merged into its group.
            auto [it, fresh] = edges.insert({{a.first, a.second, b.first, b.second}, static_cast<int>(t)});
            if (!fresh)
                parent[find(static_cast<int>(t))] = find(it->second);
        }
        const float* q = &uv[t * 6];
        // The absolute value lets mirrored triangles add to the area instead of cancelling others.
        uvArea += std::fabs((q[2] - q[0]) * (q[5] - q[1]) - (q[4] - q[0]) * (q[3] - q[1])) * 0.5;
        area += w.area[t];
    }
    std::map<int, int> chartOfRoot;
    w.chartOf.assign(n, -1);
    for (std::size_t t = 0; t < n; ++t) {
        // Charts are numbered by their first triangle in input order, whichever triangle became
        // the root.
        auto [it, fresh] = chartOfRoot.insert({find(static_cast<int>(t)), static_cast<int>(w.charts.size())});
        if (fresh)
            w.charts.emplace_back();
        w.chartOf[t] = it->second;
        w.charts[static_cast<std::size_t>(it->second)].triangles.push_back(static_cast<int>(t));
    }
    const float wanted = w.mesh->texelsPerUnit > 0 ? w.mesh->texelsPerUnit : options.texelsPerUnit;
    const int minSize = std::max(4, options.minSize), maxSize = std::max(minSize, options.maxSize);
    // The texels the whole square needs so that its used share gives the wanted density. An area
    // of 6400 units at 0.125 needs 100 texels; if the layout uses half the square that is 200, and
    // a side of 16 (256 texels) is enough.
    const double texels = uvArea > 0 ? area * wanted * wanted / uvArea : 0;
    int side = minSize;
    while (side < maxSize && static_cast<double>(side) * side < texels)
        side *= 2;
    w.width = w.height = side;
    // The wanted density, lowered where maxSize stopped the doubling: a layout that needs 512 x
    // 512 but gets 256 x 256 has half of it. A larger image than needed does not raise it.
    w.density = texels > 0 ? wanted * static_cast<float>(std::min(1.0, side / std::sqrt(texels))) : 0;
    w.uv = uv;
}

namespace {

// Closest point on triangle (2-D) to p, as barycentric coordinates.
void closestBarycentric(const float* a, const float* b, const float* c, const float* p, float& u, float& v, float& wgt)
{
    auto bary = [&](float px, float py, float& l0, float& l1, float& l2) {
        float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        // A triangle collapsed in the layout answers with corner a for every point. This covers
        // the one-texel charts of layoutLightmap, whose corners all coincide.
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
            // On an edge the opposite corner has weight 0 and the two ends share the rest by how
            // far along the point lies.
            l[e] = 1 - s;
            l[(e + 1) % 3] = s;
            u = l[0], v = l[1], wgt = l[2];
        }
    }
}

}  // namespace

// Assigns every texel a sample point on the triangle that covers it (or lies nearest to it).
void rasterizeTexels(MeshWork& w)
{
    const auto& tris = w.mesh->triangles;
    const std::size_t count = static_cast<std::size_t>(w.width) * w.height;
    // -1 stays on texels no triangle reaches, and their position and normal stay at the default.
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
        // The box is one texel larger on each side, since a triangle may claim texels whose
        // centres lie up to 0.75 outside it.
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
                // d is a squared distance in texels, hence the square. A texel's centre is 0.707
                // from its corners, so 0.75 also takes in texels the triangle only clips at a
                // corner.
                if (d > 0.75f * 0.75f)  // only texels the triangle touches (with bilinear reach)
                    continue;
                std::size_t i = static_cast<std::size_t>(y) * w.width + x;
                int owner = w.texelTriangle[i];
                // Whichever chart the owner belongs to, it keeps the texel unless this triangle is
                // strictly nearer. On a tie the triangle earlier in the input stays.
                if (owner >= 0 && w.chartOf[owner] != chart && dist[i] <= d)
                    continue;
                if (owner >= 0 && w.chartOf[owner] == chart && dist[i] <= d)
                    continue;
                dist[i] = d;
                w.texelTriangle[i] = static_cast<int>(t);
                const BakeTriangle& tri = tris[t];
                // A point on the triangle's edge would see through the seam to the next face:
                // take it a unit inside, towards the centre.
                V3 at = tri.position[0] * l0 + tri.position[1] * l1 + tri.position[2] * l2;
                V3 toCentre = (tri.position[0] + tri.position[1] + tri.position[2]) * (1.0f / 3.0f) - at;
                float len = length(toCentre);
                // The step ends at the centre when that is less than a unit away: 0.4 units off,
                // the sample moves 0.4. At the centre itself there is no direction to divide by.
                w.texelPos[i] = len > 1e-6f ? at + toCentre * (std::min(len, 1.0f) / len) : at;
                V3 n = unit(tri.normal[0]) * l0 + unit(tri.normal[1]) * l1 +
                       unit(tri.normal[2]) * l2;
                // Corner normals may cancel out, or point along the surface or behind it. Beyond
                // about 87 degrees from the face normal the face normal is used, so the sample
                // keeps facing out of its triangle.
                if (dot(n, n) < 1e-8f || dot(n, w.faceNormal[t]) <= 0.05f)
                    n = w.faceNormal[t];
                w.texelNormal[i] = unit(n);
            }
    }
}

}  // namespace velmora::authoring::baker::detail
