// The glTF importer's arithmetic: vectors, rotations and column-major 4 x 4 transforms in double
// precision (glTF's own), and the evaluation of an animation sampler at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::authoring::gltf {

// Affine transforms and keyframe sampling in double precision for the importer. Transforms are
// built from translation, rotation and scale by fromTrs, chained with operator*, and applied to
// positions by point and to normals by normalOf, which need different treatment under uneven
// scale. sampleAnimation turns a time into up to four components, using slerpd for linear rotation
// keys; its result can feed fromTrs. These are pure functions with no shared state.
struct D3 {
    double x = 0, y = 0, z = 0;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dotd(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 crossd(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double lend(D3 a) { return std::sqrt(dotd(a, a)); }
// A length too small to divide by, or NaN, fails the comparison and gives the zero vector, so
// callers can get a result that is not unit length.
inline D3 normd(D3 a)
{
    double l = lend(a);
    return l > 1e-300 ? a * (1.0 / l) : D3{0, 0, 0};
}
inline bool finite(D3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

struct Quatd {
    double x = 0, y = 0, z = 0, w = 1;
};

// Column-major 4 x 4, as glTF stores matrices.
struct Mat {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// a * b applies b first, so a parent's transform goes on the left of its child's.
inline Mat operator*(const Mat& a, const Mat& b)
{
    Mat r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[std::size_t(k * 4 + row)] * b.m[std::size_t(c * 4 + k)];
            r.m[std::size_t(c * 4 + row)] = s;
        }
    return r;
}
// Takes the bottom row as 0 0 0 1 and does no perspective divide; m[12] to m[14] are the
// translation.
inline D3 point(const Mat& a, D3 p)
{
    return {a.m[0] * p.x + a.m[4] * p.y + a.m[8] * p.z + a.m[12], a.m[1] * p.x + a.m[5] * p.y + a.m[9] * p.z + a.m[13],
            a.m[2] * p.x + a.m[6] * p.y + a.m[10] * p.z + a.m[14]};
}
inline D3 column(const Mat& a, int c) { return {a.m[std::size_t(c * 4)], a.m[std::size_t(c * 4 + 1)], a.m[std::size_t(c * 4 + 2)]}; }
// Negative when the transform mirrors, as scale (-1, 1, 1) does, which also reverses triangle
// winding.
inline double det3(const Mat& a) { return dotd(column(a, 0), crossd(column(a, 1), column(a, 2))); }
// Normal transform: the inverse transpose of the upper 3 x 3, up to a positive factor.
inline D3 normalOf(const Mat& a, D3 n)
{
    D3 c0 = column(a, 0), c1 = column(a, 1), c2 = column(a, 2);
    D3 r0 = crossd(c1, c2), r1 = crossd(c2, c0), r2 = crossd(c0, c1);  // rows of det * inverse
    // Weighting these rows by n multiplies by the transpose. With scale (2, 1, 1), normal (1, 1,
    // 0) becomes (1, 2, 0), still perpendicular to the stretched tangent (2, -1, 0). Nothing is
    // divided by the determinant, so the length is not 1.
    D3 out = r0 * n.x + r1 * n.y + r2 * n.z;
    // The cross products carry the determinant's sign, so a mirroring transform would otherwise
    // turn normals to the wrong side.
    return det3(a) < 0 ? out * -1.0 : out;
}

// Scales first, then rotates, then translates. q must be of unit length, as it is not normalised
// here.
inline Mat fromTrs(D3 t, Quatd q, D3 s)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Mat r;
    r.m = {(1 - 2 * (y * y + z * z)) * s.x, (2 * (x * y + z * w)) * s.x, (2 * (x * z - y * w)) * s.x, 0,
           (2 * (x * y - z * w)) * s.y, (1 - 2 * (x * x + z * z)) * s.y, (2 * (y * z + x * w)) * s.y, 0,
           (2 * (x * z + y * w)) * s.z, (2 * (y * z - x * w)) * s.z, (1 - 2 * (x * x + y * y)) * s.z, 0,
           t.x, t.y, t.z, 1};
    return r;
}

inline Quatd slerpd(Quatd a, Quatd b, double t)
{
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping one takes the shorter arc.
    if (d < 0)
        b = {-b.x, -b.y, -b.z, -b.w}, d = -d;
    double ka = 1 - t, kb = t;
    // Nearly equal rotations keep the linear weights, because sin(th) nears zero and the division
    // would lose precision.
    if (d < 0.9995) {
        double th = std::acos(std::min(1.0, d)), s = std::sin(th);
        ka = std::sin((1 - t) * th) / s;
        kb = std::sin(t * th) / s;
    }
    Quatd r{a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb};
    double l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return l > 0 ? Quatd{r.x / l, r.y / l, r.z / l, r.w / l} : Quatd{};
}

// One glTF animation sampler, its accessors read.
struct AnimationSampler {
    // Ascending, with at least one key: the sampler scans forward and reads the first time
    // unconditionally.
    std::vector<float> times;
    std::vector<float> values;  // components per key (x3 for cubic spline: in-tangent, value, out-tangent)
    int components = 0;
    int interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
};
// The sampler's value at time t (seconds): held before the first and after the last key; linear
// (rotations along the shorter arc), step or cubic spline between keys; rotations normalised.
inline std::array<double, 4> sampleAnimation(const AnimationSampler& s, double t)
{
    const int n = s.components;
    const std::size_t keys = s.times.size();
    const int stride = s.interpolation == 2 ? 3 * n : n;
    const int valueAt = s.interpolation == 2 ? n : 0;  // cubic: in-tangent, value, out-tangent
    // For a cubic track of 3 components, stride is 9 and the value starts at 3, so key 1's y is at
    // 9 + 3 + 1 = 13.
    auto value = [&](std::size_t k, int c) { return double(s.values[k * std::size_t(stride) + std::size_t(valueAt + c)]); };
    std::array<double, 4> out{0, 0, 0, 0};
    std::size_t k = 0;
    // Stops at the last key not later than t; of keys sharing a time, the last one wins.
    while (k + 1 < keys && s.times[k + 1] <= t)
        ++k;
    if (k + 1 >= keys || t <= s.times[0] || s.interpolation == 1) {
        std::size_t at = t <= s.times[0] ? 0 : k;
        for (int c = 0; c < n; ++c)
            out[std::size_t(c)] = value(at, c);
        return out;
    }
    const double t0 = s.times[k], t1 = s.times[k + 1], dt = t1 - t0;
    const double u = dt > 0 ? (t - t0) / dt : 0;
    if (s.interpolation == 2) {
        const double u2 = u * u, u3 = u2 * u;
        for (int c = 0; c < n; ++c) {
            double p0 = value(k, c), p1 = value(k + 1, c);
            // Tangents are per second, so dt scales them to the 0 to 1 span. This segment uses key
            // k's out-tangent and key k + 1's in-tangent.
            double m0 = s.values[k * std::size_t(stride) + std::size_t(2 * n + c)] * dt;
            double m1 = s.values[(k + 1) * std::size_t(stride) + std::size_t(c)] * dt;
            out[std::size_t(c)] = (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 +
                             (u3 - u2) * m1;
        }
    } else if (n == 4) {
        Quatd q = slerpd({value(k, 0), value(k, 1), value(k, 2), value(k, 3)},
                         {value(k + 1, 0), value(k + 1, 1), value(k + 1, 2), value(k + 1, 3)}, u);
        return {q.x, q.y, q.z, q.w};
    } else {
        for (int c = 0; c < n; ++c)
            out[std::size_t(c)] = value(k, c) + (value(k + 1, c) - value(k, c)) * u;
    }
    // Only cubic rotations arrive here with four components: linear ones returned from slerpd, and
    // held or step keys returned as stored.
    if (n == 4) {
        double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
        if (l > 0)
            for (double& x : out)
                x /= l;
    }
    return out;
}

}  // namespace velmora::authoring::gltf
