// Geometry toolkit of the interior generator: vectors, quaternions and triangle lists with
// per-corner normals and texture coordinates, plus the primitives the rooms and models are
// built from (boxes, lathed profiles, spheres, tori, tubes, walls with openings).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::content {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(float s, V3 a) { return a * s; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a)
{
    float l = length(a);
    return l > 1e-12f ? a * (1.0f / l) : V3{0, 0, 1};
}
inline V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// Rotation quaternion (x, y, z, w), Hamilton product.
struct Q4 {
    float x = 0, y = 0, z = 0, w = 1;
};
inline Q4 operator*(Q4 a, Q4 b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Q4 conj(Q4 q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Q4 axisAngle(V3 axis, float radians)
{
    V3 a = normalize(axis);
    float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
}
inline V3 rotate(Q4 q, V3 v)
{
    Q4 r = q * Q4{v.x, v.y, v.z, 0} * conj(q);
    return {r.x, r.y, r.z};
}
// The rotation whose matrix has the columns (right, up, back); the axes must be orthonormal.
Q4 quatFromAxes(V3 right, V3 up, V3 back);

constexpr float kPi = 3.14159265358979f;

// One triangle with everything a mesh file stores per corner.
struct Tri {
    V3 p[3];
    V3 n[3];
    float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
};

// A list of triangles sharing one material.
struct TriList {
    std::vector<Tri> tris;

    void add(const Tri& t) { tris.push_back(t); }
    void append(const TriList& other) { tris.insert(tris.end(), other.tris.begin(), other.tris.end()); }
    // Quad a b c d (counter-clockwise seen from the front), flat normal, texture corners given.
    void quad(V3 a, V3 b, V3 c, V3 d, float u0, float v0, float u1, float v1);
    // Quad mapped planar: u along (b - a), v along (d - a), uvScale texture repeats per unit.
    void quadWorld(V3 a, V3 b, V3 c, V3 d, float uvScale);
    // Axis-aligned box; faceMask bits: 1 -x, 2 +x, 4 -y, 8 +y, 16 -z, 32 +z. Planar world mapping.
    void box(V3 lo, V3 hi, float uvScale, int faceMask = 63);
    // Surface of revolution about the vertical axis through base: profile (radius, height)
    // points from bottom to top; u around, v along the profile (times vScale).
    void lathe(V3 base, const std::vector<std::pair<float, float>>& profile, int segments, float vScale = 1,
               float uRepeat = 1);
    // UV sphere, equirectangular mapping (u around from +X, v from the south pole).
    void sphere(V3 centre, float radius, int segments, int rings);
    // Horizontal torus around centre.
    void torus(V3 centre, float major, float minor, int segments, int sides);
    // Round tube (open ends) between two points.
    void tube(V3 a, V3 b, float radius, int segments, float uvScale = 0.02f);
    // Moves every corner.
    void translate(V3 offset);
    // Turns every corner (and normal) by q about the origin.
    void rotateBy(Q4 q);
    // Flips the facing of every triangle.
    void flip();
};

// Rectangular opening in a wall, in wall coordinates (s along the wall, z up).
struct Opening {
    float s0, s1, z0, z1;
};

// A vertical wall from p0 to p1 (floor line) up to height, facing `inward`
// (the side the normal points to: +1 left of p0->p1 seen from above, -1 right), with openings.
// Cells between opening edges become quads; uvScale repeats per unit, v from the floor.
void wallWithOpenings(TriList& out, V3 p0, V3 p1, float z0, float height, float inward,
                      const std::vector<Opening>& openings, float uvScale);

}  // namespace velmora::content
