// 4x4 matrices: element r * 4 + c is row r, column c; points are column vectors (M * p),
// translation in m3, m7, m11. Handed unchanged to OpenGL (column-major) a Mat4 acts as its
// transpose.
#pragma once

namespace velmora::math {

// A default-constructed matrix is the identity.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Mat3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline constexpr Mat4 kIdentityMatrix{};

Mat4 identity();
void copy(Mat4& dst, const Mat4& src);
void transpose(Mat4& m);                        // in place
Mat4 multiply(const Mat4& a, const Mat4& b);    // a * b
float determinant3(const float* nine);          // row-major 3x3, expanded along the first row
// Adjugate divided by the determinant; a singular matrix is not detected.
Mat4 inverse(const Mat4& m);

}  // namespace velmora::math
