// Lighting of the bake: direct light with soft shadows, the hemisphere gather for bounce and
// ambient occlusion, smoothing within charts, filling empty texels, and the tone curve.
#include <algorithm>
#include <cmath>

#include "authoring/baker/lightmap_work.h"

namespace velmora::authoring::baker::detail {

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

namespace {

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

}  // namespace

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

}  // namespace velmora::authoring::baker::detail
