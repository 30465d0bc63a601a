// Lighting of the bake: direct light of lamps and emitters with soft shadows, the hemisphere
// gather of each bounce, smoothing within charts, filling empty texels, and the encoding.
#include <algorithm>
#include <cmath>

#include "authoring/baker/lightmap_work.h"

namespace velmora::authoring::baker::detail {

// Light below this (in lightmap units, 1 = white) is left out; a byte of a dark texel is ~1/4000.
static constexpr float kCutoff = 1.0f / 6000.0f;

// Fades a contribution c whose bound is `bound` to 0 as the bound nears the cutoff, so that no
// edge shows where a light is left out.
static float fadeNearCutoff(float bound)
{
    if (bound <= kCutoff)
        return 0;
    const float r = kCutoff / bound;
    return 1 - r * r;
}

// Points inside an emitter's bounding sphere take its light from the hemisphere gather, which
// finds a near, large emitter with little noise, where sampling its area would not.
static bool nearEmitter(const Emitter& em, V3 p) { return length(p - em.centre) < em.reach; }

Emitter makeEmitter(V3 radiance, const std::vector<std::array<V3, 3>>& tris, const std::vector<int>& reaches,
                    std::size_t meshCount)
{
    Emitter em;
    if (!reaches.empty()) {
        em.lights.assign(meshCount, 0);
        for (int m : reaches)
            em.lights[static_cast<std::size_t>(m)] = 1;
    }
    em.radiance = radiance;
    V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const auto& t : tris) {
        V3 e1 = t[1] - t[0], e2 = t[2] - t[0];
        V3 c = cross(e1, e2);
        float ar = length(c) * 0.5f;
        if (ar <= 1e-8f)
            continue;
        em.a.push_back(t[0]), em.e1.push_back(e1), em.e2.push_back(e2), em.n.push_back(unit(c));
        em.area += ar;
        em.cdf.push_back(em.area);
        for (const V3& p : t)
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    for (float& c : em.cdf)
        c /= std::max(em.area, 1e-20f);
    em.centre = (lo + hi) * 0.5f;
    em.reach = length(hi - lo) * 0.5f;
    return em;
}

// Point s of n on an emitter: a triangle chosen by area from the first coordinate, a point in it
// from the rest of that coordinate and the second, so the set stays stratified.
static void emitterPoint(const Emitter& em, float a, float b, V3& q, V3& normal)
{
    std::size_t k = static_cast<std::size_t>(std::lower_bound(em.cdf.begin(), em.cdf.end(), a) - em.cdf.begin());
    k = std::min(k, em.cdf.size() - 1);
    const float lo = k == 0 ? 0.0f : em.cdf[k - 1], hi = em.cdf[k];
    float s = hi > lo ? std::clamp((a - lo) / (hi - lo), 0.0f, 1.0f) : 0.5f;
    float su = std::sqrt(s);
    float u = 1 - su, v = b * su;
    q = em.a[k] + em.e1[k] * (su - v) + em.e2[k] * v;
    (void)u;
    normal = em.n[k];
}

// Cycles' spot falloff: the cosine to the axis inside the cone, softened at its edge.
static float spotShade(const BakeLight& L, V3 fromLight)
{
    if (dot(L.direction, L.direction) <= 0)
        return 1;
    float c = dot(normalize(L.direction), fromLight);
    float cone = 0;
    if (c > L.outerCos) {
        cone = c;
        const float smooth = (1 - L.outerCos) * std::clamp(L.blend, 0.0f, 1.0f);
        const float t = c - L.outerCos;
        if (t < smooth && smooth > 0) {
            float x = t / smooth;
            cone *= x * x * (3 - 2 * x);
        }
    }
    return L.spill + (1 - L.spill) * cone;
}

// Light arriving at a point with normal n from every lamp and emitter, with soft shadows, in
// lightmap units (irradiance / pi).
V3 directLight(const RayScene& rs, const LightSet& ls, int mesh, V3 p, V3 n, int samples, std::uint32_t seed)
{
    V3 sum;
    V3 origin = p + n * kSurfaceOffset;
    for (std::size_t li = 0; li < ls.lights->size(); ++li) {
        const BakeLight& L = (*ls.lights)[li];
        if (!ls.reaches[li].empty() && !ls.reaches[li][static_cast<std::size_t>(mesh)])
            continue;
        V3 c = L.position;
        V3 d = c - p;
        float dist = length(d);
        if (dist < 1e-3f)
            continue;
        V3 dir = d * (1.0f / dist);
        float slack = std::min(1.0f, L.radius / dist);
        if (dot(n, dir) <= -slack)
            continue;
        const float metres = std::max(dist, L.radius) / ls.metre;
        const float strength = std::max({L.colour.x, L.colour.y, L.colour.z}) * L.intensity / 683.0f / kPi;
        const float bound = strength / (metres * metres);
        const float fade = fadeNearCutoff(bound);
        if (fade <= 0)
            continue;
        float shade = spotShade(L, dir * -1.0f);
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
        const int first = std::min(samples, 6);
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
        float e = L.intensity / 683.0f / kPi / (metres * metres) * shade * fade * (lambert / static_cast<float>(samples));
        sum = sum + L.colour * e;
    }
    for (std::size_t ei = 0; ei < ls.emitters.size(); ++ei) {
        const Emitter& em = ls.emitters[ei];
        if (nearEmitter(em, p) || (!em.lights.empty() && !em.lights[static_cast<std::size_t>(mesh)]))
            continue;
        float dc = std::max(length(em.centre - p) - em.reach, em.reach * 0.25f + 1.0f);
        float peak = std::max({em.radiance.x, em.radiance.y, em.radiance.z});
        const float fade = fadeNearCutoff(peak * em.area / (kPi * dc * dc));
        if (fade <= 0)
            continue;
        std::uint32_t h = hashInt(seed ^ (0x85ebca6bu * static_cast<std::uint32_t>(ei + 7)));
        float ox = unitFloat(h), oy = unitFloat(hashInt(h));
        // The s-th of `total` points on the emitter, lifted off its surface: the direction to it,
        // its distance (and squared) and the cosines at the receiver and at the emitter.
        struct Toward {
            V3 dir;
            float len2, len, cr, cl;
        };
        auto toward = [&](int s, int total) {
            float a, bb;
            hammersley(s, total, ox, oy, a, bb);
            V3 q, qn;
            emitterPoint(em, a, bb, q, qn);
            q = q + qn * 0.5f;
            V3 to = q - origin;
            Toward t;
            t.len2 = dot(to, to);
            t.len = std::sqrt(t.len2);
            t.dir = to * (1.0f / t.len);
            t.cr = dot(n, t.dir);
            t.cl = -dot(qn, t.dir);
            return t;
        };
        // A few points first: an emitter hidden from all of them is hidden (other rooms, behind
        // walls), and one seen from all of them is seen whole (no shadow rays for the rest).
        const int first = std::min(samples, 6);
        const int count = std::max(first, samples / 2);
        int seen = 0, facing = 0;
        for (int s = 0; s < first; ++s) {
            Toward t = toward(s, first);
            if (t.cr > 0 && t.cl > 0) {
                ++facing;
                seen += !occluded(rs, origin, t.dir, t.len - 0.01f);
            }
        }
        if (seen == 0)
            continue;
        const bool cast = seen != facing || facing < first;
        float e = 0;
        for (int s = 0; s < count; ++s) {
            Toward t = toward(s, count);
            if (t.cr <= 0 || t.cl <= 0)
                continue;
            // Points nearer than 5 units are taken at that distance (the integral's singularity
            // would only add noise).
            if (!cast || !occluded(rs, origin, t.dir, t.len - 0.01f))
                e += t.cr * t.cl / std::max(t.len2, 25.0f);
        }
        e *= em.area / (kPi * static_cast<float>(count)) * fade;
        sum = sum + em.radiance * e;
    }
    return sum;
}

// Bilinear read of a per-texel map at a lightmap coordinate.
static V3 sampleMap(const MeshWork& w, const std::vector<V3>& map, float u, float v)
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

// Light a hit point sends back: albedo times the light it received in the previous bounce. Its
// emission counts in the first bounce for points near the emitter (elsewhere it is direct light).
static V3 outgoing(const std::vector<MeshWork>& works, const LightSet& ls, const Hit& h, V3 from, bool first)
{
    const MeshWork& w = works[h.mesh];
    const BakeMesh& m = *w.mesh;
    V3 received;
    float b0 = 1 - h.u - h.v;
    if (m.lightmapped && w.width > 0) {
        const float* uv = &w.uv[static_cast<std::size_t>(h.triangle) * 6];
        float u = uv[0] * b0 + uv[2] * h.u + uv[4] * h.v;
        float v = uv[1] * b0 + uv[3] * h.u + uv[5] * h.v;
        received = sampleMap(w, w.previous, u, v);
    } else if (!w.cornerPrevious.empty()) {
        const V3* c = &w.cornerPrevious[static_cast<std::size_t>(h.triangle) * 3];
        received = c[0] * b0 + c[1] * h.u + c[2] * h.v;
    }
    const int e = ls.emitterOf[static_cast<std::size_t>(h.mesh)];
    if (first && e >= 0 && nearEmitter(ls.emitters[static_cast<std::size_t>(e)], from))
        return mul(received, m.albedo) + m.emission;
    return mul(received, m.albedo);
}

// Cosine-weighted hemisphere gather of the previous bounce's light: the mean radiance arriving,
// which is the irradiance / pi of this bounce.
V3 gather(const RayScene& rs, const std::vector<MeshWork>& works, const LightSet& ls, V3 p, V3 n, int samples,
          std::uint32_t seed, bool first)
{
    V3 t, b;
    frame(n, t, b);
    // Rotate the frame per texel so neighbouring texels do not share the same directions.
    float rot = 2 * kPi * unitFloat(hashInt(seed ^ 0x51ed270bu));
    V3 t2 = t * std::cos(rot) + b * std::sin(rot), b2 = cross(n, t2);
    float ox = unitFloat(hashInt(seed ^ 0x2545f491u)), oy = unitFloat(hashInt(seed ^ 0x9e3779b9u));
    V3 origin = p + n * kSurfaceOffset;
    V3 sum;
    int inside = 0;
    for (int s = 0; s < samples; ++s) {
        float a, bb;
        hammersley(s, samples, ox, oy, a, bb);
        float r = std::sqrt(a), phi = 2 * kPi * bb;
        V3 dir = unit(t2 * (r * std::cos(phi)) + b2 * (r * std::sin(phi)) + n * std::sqrt(std::max(0.0f, 1 - a)));
        Hit h = intersect(rs, origin, dir, 1e6f);
        if (!h.hit)
            continue;
        const MeshWork& hw = works[h.mesh];
        // The back of a surface: the ray left through a seam where two faces meet (the point lies
        // on their edge), or the point is inside solid geometry, which no one sees. Such rays
        // leave the estimate (cut-out leaves are lit on both sides).
        if (dot(hw.faceNormal[h.triangle], dir) >= 0 && !cutOut(*hw.mesh)) {
            ++inside;
            continue;
        }
        sum = sum + outgoing(works, ls, h, p, first);
    }
    return inside < samples ? sum * (1.0f / static_cast<float>(samples - inside)) : V3{};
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
    // Calls f(j) for every texel j of the 3 x 3 block around texel i that lies in the map.
    auto around = [W, H](int i, auto&& f) {
        int x = i % W, y = i / W;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < W && yy < H)
                    f(static_cast<std::size_t>(yy) * W + xx);
            }
    };
    std::vector<std::uint8_t> filled(map.size(), 0);
    std::vector<int> ring;
    for (std::size_t i = 0; i < map.size(); ++i)
        filled[i] = w.texelTriangle[i] >= 0;
    for (std::size_t i = 0; i < map.size(); ++i)
        if (!filled[i]) {
            bool touches = false;
            around(static_cast<int>(i), [&](std::size_t j) { touches = touches || filled[j]; });
            if (touches)
                ring.push_back(static_cast<int>(i));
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
            V3 sum;
            int n = 0;
            around(ring[r], [&](std::size_t j) {
                if (filled[j])
                    sum = sum + map[j], ++n;
            });
            values[r] = n ? sum * (1.0f / static_cast<float>(n)) : V3{};
        }
        std::vector<int> nextRing;
        for (std::size_t r = 0; r < ring.size(); ++r) {
            map[ring[r]] = values[r];
            filled[ring[r]] = 1;
        }
        for (int i : ring)
            around(i, [&](std::size_t j) {
                if (!filled[j] && !queued[j]) {
                    queued[j] = 1;
                    nextRing.push_back(static_cast<int>(j));
                }
            });
        ring.swap(nextRing);
    }
}

// Lightmap units to a byte: gamma 2.2, like the textures it multiplies.
std::uint8_t encode(float v, bool doubled)
{
    const float x = std::pow(std::max(v, 0.0f), 1.0f / 2.2f) * (doubled ? 0.5f : 1.0f);
    return static_cast<std::uint8_t>(std::lround(std::min(x, 1.0f) * 255.0f));
}

}  // namespace velmora::authoring::baker::detail
