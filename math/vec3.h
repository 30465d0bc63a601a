// Three-component single-precision vectors and their free operations.
#pragma once

namespace velmora::math {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline constexpr Vec3 kZeroVector{0.0f, 0.0f, 0.0f};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3& operator+=(Vec3& a, Vec3 b) { a = a + b; return a; }
constexpr Vec3& operator-=(Vec3& a, Vec3 b) { a = a - b; return a; }
constexpr bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 v);
float distance(Vec3 a, Vec3 b);          // |a - b|
Vec3 normalize(Vec3 v);                  // v * (1 / |v|), no test for a zero length
Vec3 normalizeSafe(Vec3 v);              // zero vector when |v| <= 0.00001
// v * (1 / |v|), or fallback when |v| <= minLength: a direction even for degenerate geometry.
Vec3 normalizeOr(Vec3 v, Vec3 fallback, float minLength);

}  // namespace velmora::math
