// Vector operations.
#include "math/vec3.h"

#include <cmath>

namespace velmora::math {

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float distance(Vec3 a, Vec3 b) { return length(a - b); }

// A zero vector makes inv infinite and the components NaN, so callers must rule it out.
Vec3 normalize(Vec3 v)
{
    float inv = 1.0f / length(v);
    return v * inv;
}

Vec3 normalizeSafe(Vec3 v)
{
    float len = length(v);
    // The threshold also catches tiny vectors, whose direction is mostly rounding noise.
    if (len > 0.00001f)
        return v * (1.0f / len);
    return kZeroVector;
}

Vec3 normalizeOr(Vec3 v, Vec3 fallback, float minLength)
{
    float len = length(v);
    // The fallback is returned as given, not normalised; a NaN length selects it too.
    return len > minLength ? v * (1.0f / len) : fallback;
}

}  // namespace velmora::math
