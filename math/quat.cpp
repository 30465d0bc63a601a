// Quaternion operations.
#include "math/quat.h"

#include <cmath>

namespace velmora::math {

// For a unit quaternion this is also the inverse rotation.
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// The order matters: rotating by p * q applies q first and then p.
Quat product(Quat p, Quat q)
{
    Quat r;
    r.w = p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z;
    r.x = p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y;
    r.y = p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x;
    r.z = p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w;
    return r;
}

// Expects a unit q; any other length would scale the result by its square.
Vec3 rotate(Quat q, Vec3 v)
{
    Quat r = product(product(q, Quat{v.x, v.y, v.z, 0.0f}), conjugate(q));
    return {r.x, r.y, r.z};
}

// Also assumes a unit q, as the diagonal uses 1 - 2(...) without dividing by the squared length.
void toMatrix(Quat q, Mat4& m)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m.m[0] = 1 - 2 * y * y - 2 * z * z;
    m.m[1] = 2 * (x * y - z * w);
    m.m[2] = 2 * (x * z + y * w);
    m.m[4] = 2 * (x * y + z * w);
    m.m[5] = 1 - 2 * x * x - 2 * z * z;
    m.m[6] = 2 * (y * z - x * w);
    m.m[8] = 2 * (x * z - y * w);
    m.m[9] = 2 * (y * z + x * w);
    m.m[10] = 1 - 2 * x * x - 2 * y * y;
}

Quat fromMatrix(const Mat4& mat)
{
    const float* m = mat.m;
    auto at = [m](int r, int c) { return m[r * 4 + c]; };
    Quat q;
    float trace = m[0] + m[5] + m[10];
    // For a rotation the trace is 4w² - 1, so a positive one means |w| > 0.5 and dividing by it is
    // well conditioned.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q.w = s / 2.0f;
        s = 0.5f / s;
        q.x = (m[9] - m[6]) * s;
        q.y = (m[2] - m[8]) * s;
        q.z = (m[4] - m[1]) * s;
        return q;
    }
    static const int next[3] = {1, 2, 0};
    // With w small, the largest diagonal element picks the largest of x, y, z as divisor instead.
    // For 180 degrees about X the diagonal is 1, -1, -1: i = 0, s = sqrt(4) = 2 and x = 1.
    int i = m[5] > m[0] ? 1 : 0;
    if (m[10] > at(i, i))
        i = 2;
    int j = next[i];
    int k = next[j];
    float c[3];
    float s = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
    c[i] = s / 2.0f;
    s = 0.5f / s;
    q.w = (at(k, j) - at(j, k)) * s;
    c[j] = (at(j, i) + at(i, j)) * s;
    c[k] = (at(k, i) + at(i, k)) * s;
    q.x = c[0];
    q.y = c[1];
    q.z = c[2];
    return q;
}

Quat slerp(Quat a, Quat b, float t)
{
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so negating b selects the shorter arc.
    if (cosine < 0.0f) {
        cosine = -cosine;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float wa, wb;
    // Near-equal inputs would make sinAngle almost zero, hence the linear weights.
    if (1.0f - cosine > 0.000001f) {
        float angle = std::acos(cosine);
        float sinAngle = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / sinAngle;
        wb = std::sin(t * angle) / sinAngle;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

}  // namespace velmora::math
