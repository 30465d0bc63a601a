// Rotation quaternions (x, y, z, w) with the Hamilton product, matrix conversions and slerp.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

namespace velmora::math {

// A default-constructed quaternion is the identity (0, 0, 0, 1).
struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

inline constexpr Quat kIdentityQuat{0.0f, 0.0f, 0.0f, 1.0f};

constexpr bool operator==(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

Quat conjugate(Quat q);                   // (-x, -y, -z, w)
Quat product(Quat p, Quat q);             // Hamilton product p * q
inline Quat operator*(Quat p, Quat q) { return product(p, q); }
Vec3 rotate(Quat q, Vec3 v);              // vector part of q * (v, 0) * conjugate(q)
// Writes only the 3x3 rotation block (m0..m2, m4..m6, m8..m10); the rest of m is left as it was.
void toMatrix(Quat q, Mat4& m);
Quat fromMatrix(const Mat4& m);           // rotation of the 3x3 block
// Shorter-arc interpolation, linear when the two are closer than 1e-6; not renormalised.
Quat slerp(Quat a, Quat b, float t);

}  // namespace velmora::math
