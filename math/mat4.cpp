// Matrix operations on row-major 4x4 matrices.
#include "math/mat4.h"

namespace velmora::math {

Mat4 identity() { return Mat4{}; }

void copy(Mat4& dst, const Mat4& src)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = src.m[i];
}

void transpose(Mat4& m)
{
    auto swap = [&](int a, int b) {
        float t = m.m[a];
        m.m[a] = m.m[b];
        m.m[b] = t;
    };
    swap(1, 4);
    swap(2, 8);
    swap(3, 12);
    swap(6, 9);
    swap(7, 13);
    swap(11, 14);
}

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m[row * 4 + k]) * b.m[k * 4 + col];
            r.m[row * 4 + col] = static_cast<float>(sum);
        }
    return r;
}

float determinant3(const float* n)
{
    return n[0] * (n[4] * n[8] - n[5] * n[7]) - n[1] * (n[3] * n[8] - n[5] * n[6]) +
           n[2] * (n[3] * n[7] - n[4] * n[6]);
}

namespace {

// The 3x3 minor of m without row r and column c.
float minor3(const Mat4& m, int r, int c)
{
    float n[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0; j < 4; ++j) {
            if (j == c)
                continue;
            n[k++] = m.m[i * 4 + j];
        }
    }
    return determinant3(n);
}

}  // namespace

Mat4 inverse(const Mat4& m)
{
    // cofactor(r, c) = (-1)^(r+c) minor(r, c); adjugate = transpose of the cofactors.
    float cof[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sign = ((r + c) % 2 == 0) ? 1.0f : -1.0f;
            cof[r * 4 + c] = sign * minor3(m, r, c);
        }
    // Determinant: first row of m with the cofactors of that row (the adjugate's first column).
    float det = m.m[0] * cof[0] + m.m[1] * cof[1] + m.m[2] * cof[2] + m.m[3] * cof[3];
    float inv = 1.0f / det;
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = cof[col * 4 + row] * inv;
    return r;
}

}  // namespace velmora::math
