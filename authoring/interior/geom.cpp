// The geometry toolkit's primitives: quads, boxes, lathed profiles, spheres, tori, tubes and
// walls with openings, each corner with its normal and texture coordinates.
#include "authoring/interior/geom.h"

#include <algorithm>

namespace velmora::authoring {
namespace {

// Builds triangle lists for simple shapes, working out positions, normals and texture coordinates
// four corners at a time. The quads, boxes, round shapes and walls all pass their corners to
// quadFacing with a direction the surface should face, and it settles the winding, drops triangles
// of almost no area and appends the rest. Shapes are added to whatever the list already holds,
// while translate, rotateBy and flip change every triangle in it, so a piece that needs its own
// placement has to be built in a list of its own. quatFromAxes stands apart and turns three axes
// into a rotation.
bool degenerate(V3 a, V3 b, V3 c) { return length(cross(b - a, c - a)) < 1e-6f; }

// Two triangles of a quad, flipped when their winding disagrees with `facing`.
void quadFacing(TriList& out, V3 p[4], V3 n[4], float u[4], float v[4], V3 facing)
{
    // When the first two corners coincide, as at the tip of a cone, this product is zero and the
    // other half of the quad gives the winding instead.
    V3 wn = cross(p[1] - p[0], p[2] - p[0]);
    if (length(wn) < 1e-9f)
        wn = cross(p[2] - p[0], p[3] - p[0]);
    int order[4] = {0, 1, 2, 3};
    if (dot(wn, facing) < 0) {
        // Swapping corners 1 and 3 turns 0-1-2, 0-2-3 into 0-3-2, 0-2-1: the same quad along the
        // same diagonal, wound the other way. Normals and texture coordinates are fetched through
        // the same indices and stay with their corners.
        order[1] = 3;
        order[3] = 1;
    }
    const int tri[2][3] = {{order[0], order[1], order[2]}, {order[0], order[2], order[3]}};
    for (const auto& t : tri) {
        // A quad with two equal corners thus yields one triangle instead of two.
        if (degenerate(p[t[0]], p[t[1]], p[t[2]]))
            continue;
        Tri out3;
        for (int k = 0; k < 3; ++k) {
            out3.p[k] = p[t[k]];
            out3.n[k] = n[t[k]];
            out3.u[k] = u[t[k]];
            out3.v[k] = v[t[k]];
        }
        out.add(out3);
    }
}

}  // namespace

// The axes must be perpendicular, of unit length and right-handed, since only then do they form a
// rotation matrix.
Q4 quatFromAxes(V3 r, V3 u, V3 b)
{
    // Matrix columns r, u, b: m[row][col].
    float m00 = r.x, m01 = u.x, m02 = b.x;
    float m10 = r.y, m11 = u.y, m12 = b.y;
    float m20 = r.z, m21 = u.z, m22 = b.z;
    float trace = m00 + m11 + m22;
    Q4 q;
    // Each branch divides by four times the component it takes from the square root, so the choice
    // keeps that divisor well away from zero. The identity has trace 3, giving s = 4 and w = 1; a
    // half turn about x has trace -1 and takes the next branch, with s = 4 and x = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    // Takes out the rounding error left by axes that are not exactly of unit length.
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// The order of the corners decides which side is the front: the normal comes from them and is also
// the facing, so quadFacing leaves the winding alone. The texture runs from (u0, v0) at a to (u1,
// v1) at c.
void TriList::quad(V3 a, V3 b, V3 c, V3 d, float u0, float v0, float u1, float v1)
{
    V3 n = unit(cross(b - a, c - a));
    if (length(cross(b - a, c - a)) < 1e-9f)
        n = unit(cross(c - a, d - a));
    V3 p[4] = {a, b, c, d};
    V3 ns[4] = {n, n, n, n};
    float u[4] = {u0, u1, u1, u0};
    float v[4] = {v0, v0, v1, v1};
    quadFacing(*this, p, ns, u, v, n);
}

// Texture coordinates come from the position in space, not from the corner, so neighbouring quads
// with the same edge directions continue one pattern. With s = 0.01, an edge along x from 100 to
// 300 gets u from 1 to 3. The edges a-b and a-d set the axes and the normal, so neither may have
// zero length.
void TriList::quadWorld(V3 a, V3 b, V3 c, V3 d, float s)
{
    V3 eu = unit(b - a), ev = unit(d - a);
    auto uvOf = [&](V3 p, float& u, float& v) {
        u = dot(p, eu) * s;
        v = dot(p, ev) * s;
    };
    V3 n = unit(cross(b - a, d - a));
    V3 p[4] = {a, b, c, d};
    V3 ns[4] = {n, n, n, n};
    float u[4], v[4];
    for (int i = 0; i < 4; ++i)
        uvOf(p[i], u[i], v[i]);
    quadFacing(*this, p, ns, u, v, n);
}

// The mask picks the faces: 1 and 2 are low and high x, 4 and 8 low and high y, 16 and 32 low and
// high z. So 63 draws all six and 47 leaves out the bottom.
void TriList::box(V3 lo, V3 hi, float s, int mask)
{
    V3 c[8];
    // The bits of the index choose the high side for x, y and z in turn: corner 5 is high x, low
    // y, high z. The face table below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    // Each face: corners counter-clockwise seen from outside, mapped on the two in-plane axes.
    struct Face {
        int bit, a, b, cc, d;
        V3 n;
    };
    const Face faces[6] = {
        {1, 0, 4, 6, 2, {-1, 0, 0}}, {2, 1, 3, 7, 5, {1, 0, 0}},  {4, 0, 1, 5, 4, {0, -1, 0}},
        {8, 2, 6, 7, 3, {0, 1, 0}},  {16, 0, 2, 3, 1, {0, 0, -1}}, {32, 4, 5, 7, 6, {0, 0, 1}},
    };
    for (const Face& f : faces) {
        if (!(mask & f.bit))
            continue;
        V3 p[4] = {c[f.a], c[f.b], c[f.cc], c[f.d]};
        V3 ns[4] = {f.n, f.n, f.n, f.n};
        float u[4], v[4];
        for (int i = 0; i < 4; ++i) {
            // Side faces take v from z, which keeps a texture upright on all four.
            if (f.n.x != 0) {
                u[i] = p[i].y * s;
                v[i] = p[i].z * s;
            } else if (f.n.y != 0) {
                u[i] = p[i].x * s;
                v[i] = p[i].z * s;
            } else {
                u[i] = p[i].x * s;
                v[i] = p[i].y * s;
            }
        }
        quadFacing(*this, p, ns, u, v, f.n);
    }
}

// Turns a profile of (radius, height) pairs about the vertical axis through base. Each stretch has
// its own normal, so the surface is smooth around the axis but creased where the profile bends.
// Fewer than two points add nothing.
void TriList::lathe(V3 base, const std::vector<std::pair<float, float>>& profile, int segments, float vScale,
                    float uRepeat)
{
    float along = 0;
    for (std::size_t j = 0; j + 1 < profile.size(); ++j) {
        float r0 = profile[j].first, h0 = profile[j].second;
        float r1 = profile[j + 1].first, h1 = profile[j + 1].second;
        float dr = r1 - r0, dh = h1 - h0;
        float segLen = std::sqrt(dr * dr + dh * dh);
        if (segLen < 1e-6f)
            continue;
        // The profile's direction turned a quarter, so its order decides which side is out. Going
        // up from (2, 0) to (2, 5) gives a normal pointing away from the axis, and going in from
        // (2, 5) to (0, 5) one pointing up. A profile listed the other way round faces inward.
        float nr = dh / segLen, nz = -dr / segLen;
        // v follows the length travelled along the profile, so the texture is not stretched on
        // slopes: stretches of 5 and 2 units cover 0 to 5 and 5 to 7, times vScale.
        float va = along * vScale, vb = (along + segLen) * vScale;
        along += segLen;
        for (int i = 0; i < segments; ++i) {
            float t0 = 2 * kPi * i / segments, t1 = 2 * kPi * (i + 1) / segments;
            float c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
            V3 p[4] = {base + V3{r0 * c0, r0 * s0, h0}, base + V3{r0 * c1, r0 * s1, h0},
                       base + V3{r1 * c1, r1 * s1, h1}, base + V3{r1 * c0, r1 * s0, h1}};
            V3 n[4] = {{nr * c0, nr * s0, nz}, {nr * c1, nr * s1, nz}, {nr * c1, nr * s1, nz}, {nr * c0, nr * s0, nz}};
            float ua = uRepeat * float(i) / segments, ub = uRepeat * float(i + 1) / segments;
            float u[4] = {ua, ub, ub, ua};
            float v[4] = {va, va, vb, vb};
            V3 mid = {nr * std::cos((t0 + t1) / 2), nr * std::sin((t0 + t1) / 2), nz};
            quadFacing(*this, p, n, u, v, mid);
        }
    }
}

// The directions from the centre serve as normals and, times the radius, as positions, so shading
// is smooth over the whole ball.
void TriList::sphere(V3 centre, float radius, int segments, int rings)
{
    for (int j = 0; j < rings; ++j) {
        float a0 = -kPi / 2 + kPi * j / rings, a1 = -kPi / 2 + kPi * (j + 1) / rings;
        for (int i = 0; i < segments; ++i) {
            float t0 = 2 * kPi * i / segments, t1 = 2 * kPi * (i + 1) / segments;
            auto dir = [](float t, float a) { return V3{std::cos(a) * std::cos(t), std::cos(a) * std::sin(t), std::sin(a)}; };
            V3 n[4] = {dir(t0, a0), dir(t1, a0), dir(t1, a1), dir(t0, a1)};
            V3 p[4];
            for (int k = 0; k < 4; ++k)
                p[k] = centre + n[k] * radius;
            float u[4] = {float(i) / segments, float(i + 1) / segments, float(i + 1) / segments, float(i) / segments};
            float v[4] = {float(j) / rings, float(j) / rings, float(j + 1) / rings, float(j + 1) / rings};
            quadFacing(*this, p, n, u, v, dir((t0 + t1) / 2, (a0 + a1) / 2));
        }
    }
}

// The ring lies flat around a vertical axis, with major measured to the middle of the tube: major
// 10 and minor 2 reach from 8 to 12.
void TriList::torus(V3 centre, float major, float minor, int segments, int sides)
{
    for (int i = 0; i < segments; ++i) {
        float t0 = 2 * kPi * i / segments, t1 = 2 * kPi * (i + 1) / segments;
        for (int j = 0; j < sides; ++j) {
            float f0 = 2 * kPi * j / sides, f1 = 2 * kPi * (j + 1) / sides;
            auto nrm = [](float t, float f) { return V3{std::cos(f) * std::cos(t), std::cos(f) * std::sin(t), std::sin(f)}; };
            auto pos = [&](float t, float f) {
                return centre + V3{(major + minor * std::cos(f)) * std::cos(t), (major + minor * std::cos(f)) * std::sin(t),
                                   minor * std::sin(f)};
            };
            V3 p[4] = {pos(t0, f0), pos(t1, f0), pos(t1, f1), pos(t0, f1)};
            V3 n[4] = {nrm(t0, f0), nrm(t1, f0), nrm(t1, f1), nrm(t0, f1)};
            // The texture repeats eight times around the ring but once around the tube, whatever
            // the sizes.
            float u[4] = {float(i) / segments * 8, float(i + 1) / segments * 8, float(i + 1) / segments * 8,
                          float(i) / segments * 8};
            float v[4] = {float(j) / sides, float(j) / sides, float(j + 1) / sides, float(j + 1) / sides};
            quadFacing(*this, p, n, u, v, nrm((t0 + t1) / 2, (f0 + f1) / 2));
        }
    }
}

// Only the side wall is made; both ends stay open.
void TriList::tube(V3 a, V3 b, float radius, int segments, float uvScale)
{
    V3 d = unit(b - a);
    // A cross product with the vertical shrinks to nothing as the tube nears vertical, so a steep
    // tube uses the x axis as its helper.
    V3 side = std::fabs(d.z) < 0.9f ? unit(cross(d, V3{0, 0, 1})) : unit(cross(d, V3{1, 0, 0}));
    V3 up = cross(side, d);
    float len = length(b - a);
    for (int i = 0; i < segments; ++i) {
        float t0 = 2 * kPi * i / segments, t1 = 2 * kPi * (i + 1) / segments;
        V3 n0 = side * std::cos(t0) + up * std::sin(t0), n1 = side * std::cos(t1) + up * std::sin(t1);
        V3 p[4] = {a + n0 * radius, a + n1 * radius, b + n1 * radius, b + n0 * radius};
        V3 n[4] = {n0, n1, n1, n0};
        float u[4] = {float(i) / segments, float(i + 1) / segments, float(i + 1) / segments, float(i) / segments};
        float v[4] = {0, 0, len * uvScale, len * uvScale};
        quadFacing(*this, p, n, u, v, unit(n0 + n1));
    }
}

// Normals are directions and stay as they are when the shape moves.
void TriList::translate(V3 o)
{
    for (Tri& t : tris)
        for (V3& p : t.p)
            p = p + o;
}

// Turns about the origin, not the shape's own centre, so rotating before translating gives a
// different result from the reverse.
void TriList::rotateBy(Q4 q)
{
    for (Tri& t : tris)
        for (int k = 0; k < 3; ++k) {
            t.p[k] = rotate(q, t.p[k]);
            t.n[k] = rotate(q, t.n[k]);
        }
}

// Turns the surface inside out. Swapping two corners reverses the winding and negating the normals
// keeps the shading in step with it; a second call restores the list.
void TriList::flip()
{
    for (Tri& t : tris) {
        std::swap(t.p[1], t.p[2]);
        std::swap(t.n[1], t.n[2]);
        std::swap(t.u[1], t.u[2]);
        std::swap(t.v[1], t.v[2]);
        for (V3& n : t.n)
            n = n * -1.0f;
    }
}

// Openings are measured along the wall from p0 and upward from its foot, which lies at p0.z + z0.
// The wall is cut into a grid at every opening edge and the cells outside the openings are filled.
void wallWithOpenings(TriList& out, V3 p0, V3 p1, float z0, float height, float inward,
                      const std::vector<Opening>& openings, float uvScale)
{
    V3 e = p1 - p0;
    e.z = 0;
    float len = length(e);
    e = unit(e);
    // With inward = 1 the wall faces left of the walk from p0 to p1, towards +y for a wall along
    // +x; -1 turns it round. Other values would also scale the normals.
    V3 normal = cross(V3{0, 0, 1}, e) * inward;
    std::vector<float> ss = {0, len}, zs = {0, height};
    for (const Opening& o : openings) {
        // Clamping keeps an opening that reaches past the wall from adding cuts outside it.
        ss.push_back(std::clamp(o.s0, 0.0f, len));
        ss.push_back(std::clamp(o.s1, 0.0f, len));
        zs.push_back(std::clamp(o.z0, 0.0f, height));
        zs.push_back(std::clamp(o.z1, 0.0f, height));
    }
    std::sort(ss.begin(), ss.end());
    // Removing repeated cuts leaves no cells of zero width, for instance where a door starts at
    // height 0.
    ss.erase(std::unique(ss.begin(), ss.end()), ss.end());
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    auto at = [&](float s, float z) { return p0 + e * s + V3{0, 0, z0 + z}; };
    // Merge runs of open cells along s in each z band to keep the triangle count small.
    for (std::size_t zi = 0; zi + 1 < zs.size(); ++zi) {
        float za = zs[zi], zb = zs[zi + 1];
        std::size_t si = 0;
        while (si + 1 < ss.size()) {
            auto solid = [&](std::size_t k) {
                // Testing the middle of a cell is enough: the cuts follow every opening edge, so
                // no cell is partly open.
                float sm = (ss[k] + ss[k + 1]) / 2, zm = (za + zb) / 2;
                for (const Opening& o : openings)
                    if (sm > o.s0 && sm < o.s1 && zm > o.z0 && zm < o.z1)
                        return false;
                return true;
            };
            if (!solid(si)) {
                ++si;
                continue;
            }
            std::size_t sj = si;
            // Cell k needs cuts k and k + 1, so the bound makes sure cell sj + 1 exists before it
            // is tested.
            while (sj + 2 < ss.size() && solid(sj + 1))
                ++sj;
            float sa = ss[si], sb = ss[sj + 1];
            V3 p[4] = {at(sa, za), at(sb, za), at(sb, zb), at(sa, zb)};
            V3 n[4] = {normal, normal, normal, normal};
            // Taken from the distance along the wall and the height, so the pattern runs on
            // unbroken around an opening.
            float u[4] = {sa * uvScale, sb * uvScale, sb * uvScale, sa * uvScale};
            float v[4] = {za * uvScale, za * uvScale, zb * uvScale, zb * uvScale};
            quadFacing(out, p, n, u, v, normal);
            si = sj + 1;
        }
    }
}

}  // namespace velmora::authoring
