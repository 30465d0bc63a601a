// Geometry toolkit of the interior generator, on the vectors and quaternions of math/: triangle
// lists with per-corner normals and texture coordinates, plus the primitives the rooms and
// models are built from (boxes, lathed profiles, spheres, tori, tubes, walls with openings).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"

namespace velmora::authoring {

using V3 = math::Vec3;
using Q4 = math::Quat;
using math::conjugate;
using math::cross;
using math::dot;
using math::length;
using math::lerp;
using math::rotate;

// a / |a|, or +Z for a (near) zero vector, so degenerate geometry still gets a normal.
inline V3 unit(V3 a) { return math::normalizeOr(a, V3{0, 0, 1}, 1e-12f); }

inline Q4 axisAngle(V3 axis, float radians)
{
    V3 a = unit(axis);
    float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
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

}  // namespace velmora::authoring
