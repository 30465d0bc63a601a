// The frustum of projection and model-view matrices, and the containment tests.
#include "math/frustum.h"

#include <cmath>

namespace velmora::math {

Frustum frustumFromMatrices(const float p[16], const float v[16])
{
    // clip = P * V in column-major storage: clip[c * 4 + r].
    float clip[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += p[k * 4 + r] * v[c * 4 + k];
            clip[c * 4 + r] = sum;
        }
    auto row = [&](int r, int c) { return clip[c * 4 + r]; };
    Frustum f;
    auto set = [&](int index, int rowIndex, float sign) {
        Plane& pl = f.planes[index];
        pl.a = row(3, 0) + sign * row(rowIndex, 0);
        pl.b = row(3, 1) + sign * row(rowIndex, 1);
        pl.c = row(3, 2) + sign * row(rowIndex, 2);
        pl.d = row(3, 3) + sign * row(rowIndex, 3);
        float len = std::sqrt(pl.a * pl.a + pl.b * pl.b + pl.c * pl.c);
        pl.a /= len;
        pl.b /= len;
        pl.c /= len;
        pl.d /= len;
    };
    set(kRightPlane, 0, -1.0f);
    set(kLeftPlane, 0, 1.0f);
    set(kBottomPlane, 1, 1.0f);
    set(kTopPlane, 1, -1.0f);
    set(kFarPlane, 2, -1.0f);
    set(kNearPlane, 2, 1.0f);
    return f;
}

bool sphereInFrustum(const Frustum& f, Vec3 c, float radius)
{
    for (const Plane& p : f.planes)
        if (p.a * c.x + p.b * c.y + p.c * c.z + p.d <= -radius)
            return false;
    return true;
}

bool cubeInFrustum(const Frustum& f, Vec3 c, float h)
{
    for (const Plane& p : f.planes) {
        bool any = false;
        for (int i = 0; i < 8 && !any; ++i) {
            float x = c.x + ((i & 1) ? h : -h);
            float y = c.y + ((i & 2) ? h : -h);
            float z = c.z + ((i & 4) ? h : -h);
            any = p.a * x + p.b * y + p.c * z + p.d > 0.0f;
        }
        if (!any)
            return false;
    }
    return true;
}

bool boxInFrustum(const Frustum& f, Vec3 lo, Vec3 hi)
{
    // The corner farthest along each plane's normal; a small margin keeps boxes that only
    // touch a plane (rounding in the planes must not drop a visible one).
    constexpr float kMargin = 0.5f;
    for (const Plane& p : f.planes) {
        const float x = p.a > 0.0f ? hi.x : lo.x;
        const float y = p.b > 0.0f ? hi.y : lo.y;
        const float z = p.c > 0.0f ? hi.z : lo.z;
        if (p.a * x + p.b * y + p.c * z + p.d < -kMargin)
            return false;
    }
    return true;
}

}  // namespace velmora::math
