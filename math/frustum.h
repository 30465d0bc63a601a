// View-frustum planes and the sphere and cube visibility tests.
#pragma once

#include "math/vec3.h"

namespace velmora::math {

// A point lies on the positive side when a*x + b*y + c*z + d > 0.
struct Plane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

enum FrustumPlane { kRightPlane, kLeftPlane, kBottomPlane, kTopPlane, kFarPlane, kNearPlane };

// Six planes in the order right, left, bottom, top, far, near; normals point inwards.
struct Frustum {
    Plane planes[6];
};

// From column-major projection and model-view matrices as OpenGL returns them.
Frustum frustumFromMatrices(const float projection[16], const float modelView[16]);

bool sphereInFrustum(const Frustum& f, Vec3 centre, float radius);
bool cubeInFrustum(const Frustum& f, Vec3 centre, float halfSize);
// False only when the axis-aligned box lies wholly outside one of the planes.
bool boxInFrustum(const Frustum& f, Vec3 boxMin, Vec3 boxMax);

}  // namespace velmora::math
