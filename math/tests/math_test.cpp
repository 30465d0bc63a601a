// Math identities: quaternion/matrix round trips, slerp branches, inverse, frustum tests.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "math/float_int.h"
#include "math/frustum.h"
#include "math/mat4.h"
#include "math/quat.h"
#include "math/vec3.h"

using namespace velmora::math;

namespace {

// Checks quaternions, matrices, vectors, float-to-int conversion and frustum culling against
// hand-worked values and against each other. axisAngle builds the unit quaternions the rotation
// tests feed in, and expectQuatNear compares results component by component. The frustum tests use
// two fixtures: testFrustum derives its planes from perspective matrices, while boxFrustum sets
// them by hand so that touching cases come out exact. The tests share no mutable state, so they
// can run in any order.
Quat axisAngle(Vec3 axis, float degrees)
{
    // Degrees times pi / 360 is half the angle in radians: 90 degrees gives 0.785, whose sine and
    // cosine are both 0.7071.
    float h = degrees * 3.14159265f / 360.0f;
    // normalize does not test for a zero length, so the axis must be non-zero; it need not be a
    // unit vector, as {1, 2, 3} shows.
    Vec3 a = normalize(axis);
    return {a.x * std::sin(h), a.y * std::sin(h), a.z * std::sin(h), std::cos(h)};
}

// Signs count: q and -q are the same rotation but fail here, so a caller that may get either must
// align them first. An eps of 0 demands exact equality.
void expectQuatNear(Quat a, Quat b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

}  // namespace

TEST(Quat, ToMatrixOfIdentityKeepsBlockAndNeverTouchesTranslation)
{
    Mat4 m;
    // The fill values 100 to 115 are distinct and none is 0 or 1, so a stray write outside the
    // rotation block shows up.
    for (int i = 0; i < 16; ++i)
        m.m[i] = 100.0f + i;
    toMatrix(kIdentityQuat, m);
    const float block[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int idx[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m[idx[i]], block[i]);
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(m.m[i], 100.0f + i);
}

TEST(Quat, FromMatrixInvertsToMatrixInBothBranches)
{
    // 30 degrees about Z: positive trace; 180 about X, 170 about Y and Z: the largest-diagonal branch.
    const Quat cases[] = {axisAngle({0, 0, 1}, 30), axisAngle({1, 0, 0}, 180), axisAngle({0, 1, 0}, 170),
                          axisAngle({0, 0, 1}, 175), axisAngle({1, 2, 3}, 200), axisAngle({-1, 0.5f, 2}, 60)};
    // The trace of the rotation block is 1 + 2 cos(angle): 2.73 at 30 degrees, but -0.88 at 200,
    // so the angles in the table decide which branch runs.
    for (Quat q : cases) {
        Mat4 m;
        toMatrix(q, m);
        // q and -q give the same matrix, so fromMatrix may return either one. A negative dot
        // product means the opposite sign came back, and flipping it makes the comparison
        // meaningful.
        Quat r = fromMatrix(m);
        if (r.w * q.w + r.x * q.x + r.y * q.y + r.z * q.z < 0)
            r = {-r.x, -r.y, -r.z, -r.w};
        expectQuatNear(r, q);
    }
}

TEST(Quat, RotateMatchesMatrixAndProductIsHamilton)
{
    // rotate(q, v) is the 3 x 3 block of toMatrix(q) applied to v, row by row (m0 m1 m2 first).
    const Quat rotations[] = {axisAngle({0, 0, 1}, 90), axisAngle({1, 0, 0}, 180), axisAngle({1, 2, 3}, 37),
                              axisAngle({-1, 0.5f, 2}, 250)};
    const Vec3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 5}};
    for (Quat q : rotations) {
        Mat4 m = identity();
        toMatrix(q, m);
        for (Vec3 v : vectors) {
            const Vec3 r = rotate(q, v);
            EXPECT_NEAR(r.x, m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, 1e-5f);
            EXPECT_NEAR(r.y, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z, 1e-5f);
            EXPECT_NEAR(r.z, m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z, 1e-5f);
        }
    }
    // Pins the direction of turn: +90 degrees about Z takes X to Y. The loop above would still
    // pass if rotate and toMatrix both turned the wrong way.
    const Vec3 v = rotate(axisAngle({0, 0, 1}, 90), {1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);
    // i * j = k and j * i = -k; a general product term by term; a product rotates as b, then a.
    expectQuatNear(product({1, 0, 0, 0}, {0, 1, 0, 0}), {0, 0, 1, 0}, 0);
    expectQuatNear(product({0, 1, 0, 0}, {1, 0, 0, 0}), {0, 0, -1, 0}, 0);
    // For instance w = 4*8 - 1*5 - 2*6 - 3*7 = -6 and x = 4*5 + 1*8 + 2*7 - 3*6 = 24. Small
    // integers are exact in float, so the tolerance can be 0.
    expectQuatNear(product({1, 2, 3, 4}, {5, 6, 7, 8}), {24, 48, 48, -6}, 0);
    // The two rotations have different axes, so swapping the factors would give another result;
    // about one shared axis the order would not show.
    const Quat a = rotations[2], b = rotations[3];
    const Vec3 both = rotate(product(a, b), vectors[3]), inTurn = rotate(a, rotate(b, vectors[3]));
    EXPECT_NEAR(both.x, inTurn.x, 1e-5f);
    EXPECT_NEAR(both.y, inTurn.y, 1e-5f);
    EXPECT_NEAR(both.z, inTurn.z, 1e-5f);
    expectQuatNear(conjugate({1, 2, 3, 4}), {-1, -2, -3, 4}, 0);
}

TEST(FloatToInt, TruncatesTowardZeroAndSaturatesAtTheLargestFloats)
{
    struct Case {
        float in;
        int out;
    };
    // Floats just below 2^31 are 128 apart and those above it 256 apart, hence the neighbours 2^31
    // - 128 = 2147483520 and -(2^31 + 256) = -2147483904.
    const Case cases[] = {
        {2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {-0.5f, 0},
        {2147483520.0f, 2147483520},     // the largest float below 2^31 is an int
        {2147483648.0f, INT_MAX},        // 2^31 is not
        {-2147483648.0f, INT_MIN},       // -2^31 is
        {-2147483904.0f, INT_MIN},       // the next float below it saturates
        {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncToInt(c.in), c.out) << c.in;
    // NaN compares false with every bound, so it needs its own result: 0 by default, or the second
    // argument when one is given.
    EXPECT_EQ(truncToInt(NAN), 0);
    EXPECT_EQ(truncToInt(NAN, -1), -1);
}

TEST(Quat, SlerpEndsAndBranches)
{
    // Half angles of 5 and 30 degrees give a dot product of cos 25 = 0.906, so this pair is
    // interpolated without a sign change.
    Quat a = axisAngle({0, 0, 1}, 10);
    Quat b = axisAngle({0, 0, 1}, 60);
    expectQuatNear(slerp(a, b, 0), a);
    expectQuatNear(slerp(a, b, 1), b);
    // More than 90 degrees apart in quaternion space: b comes back negated.
    Quat far = {-b.x, -b.y, -b.z, -b.w};
    expectQuatNear(slerp(a, far, 1), b);
    // Only the second operand is negated for the short way round; the start keeps its sign.
    expectQuatNear(slerp(a, far, 0), a);
    // Equal quaternions take the linear branch and come back unchanged, bit for bit.
    Quat e = slerp(a, a, 0.3f);
    EXPECT_FLOAT_EQ(e.x, 0.7f * a.x + 0.3f * a.x);
    // The angle between equal quaternions is 0, so spherical weights would divide by sin 0; a NaN
    // from that would fail this check.
    expectQuatNear(e, a, 1e-7f);
    // Halfway on the arc is the 35-degree rotation.
    expectQuatNear(slerp(a, b, 0.5f), axisAngle({0, 0, 1}, 35));
}

TEST(Mat4, InverseOfRotationTranslationTimesMatrixIsIdentity)
{
    Mat4 m;
    toMatrix(axisAngle({1, 2, -1}, 40), m);
    // toMatrix writes only the rotation block, so the translation goes in by hand at 3, 7 and 11,
    // the last column of each row.
    m.m[3] = 5;
    m.m[7] = -3;
    m.m[11] = 12;
    Mat4 p = multiply(inverse(m), m);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p.m[i], kIdentityMatrix.m[i], 1e-5) << i;
}

TEST(Mat4, MultiplyTransposeDeterminant)
{
    Mat4 a;
    // Element (r, c) holds 4r + c, so no two are equal and a misplaced one is noticed.
    for (int i = 0; i < 16; ++i)
        a.m[i] = static_cast<float>(i);
    Mat4 t = a;
    transpose(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.m[r * 4 + c], a.m[c * 4 + r]);
    Mat4 p = multiply(a, identity());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.m[i], a.m[i]);
    // Row (0,1,2,3) times column (0,4,8,12) = 56.
    EXPECT_EQ(multiply(a, a).m[0], 56.0f);
    const float n[9] = {2, 0, 1, 1, 3, 2, 1, 1, 1};
    // The expansion along the first row is 2 - 0 - 2 = 0: the matrix is singular and its terms
    // must cancel.
    EXPECT_FLOAT_EQ(determinant3(n), 2 * (3 - 2) - 0 + 1 * (1 - 3));
}

TEST(Vec3, NormalizeSafeAndFriends)
{
    // The length 0.000001 is under the 0.00001 limit, so the result is the zero vector and not a
    // unit vector along Z.
    EXPECT_EQ(normalizeSafe({0, 0, 0.000001f}), kZeroVector);
    Vec3 n = normalizeSafe({0, 3, 4});
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    EXPECT_FLOAT_EQ(distance({1, 1, 1}, {4, 5, 1}), 5.0f);
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(dot({1, 2, 3}, {4, 5, 6}), 32.0f);
}

namespace {

// Column-major symmetric perspective and identity view: a frustum looking down -Z.
Frustum testFrustum()
{
    float n = 1, f = 100;
    // With n = 1 and f = 100, clip z is -1.0202z - 2.0202 and w is -z. At z = -1 that gives -1 /
    // 1, at z = -100 it gives 100 / 100, the two ends of the depth range. The unit x and y scales
    // put the side planes at |x| = -z and |y| = -z.
    float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    float v[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return frustumFromMatrices(p, v);
}

}  // namespace

TEST(Frustum, PlanesAndSphereTouchingFromBehindIsOutside)
{
    Frustum f = testFrustum();
    // Near plane: z = -1, normal towards -Z.
    const Plane& nearPlane = f.planes[kNearPlane];
    EXPECT_NEAR(nearPlane.c, -1.0f, 1e-5);
    EXPECT_NEAR(nearPlane.d, -1.0f, 1e-5);
    const Plane& farPlane = f.planes[kFarPlane];
    EXPECT_NEAR(farPlane.c, 1.0f, 1e-5);
    // In clip space the far plane is w - z = 0.0202z + 2.0202. The small factor is the difference
    // of two close numbers, so scaling it to 1 magnifies rounding; hence the looser tolerance.
    EXPECT_NEAR(farPlane.d, 100.0f, 1e-3);
    // The right plane is -x - z = 0, and scaling its normal to unit length gives -0.7071. Without
    // unit normals a plane distance could not be compared with a radius.
    EXPECT_NEAR(f.planes[kRightPlane].a, -std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(f.planes[kTopPlane].b, -std::sqrt(0.5f), 1e-5);
    EXPECT_TRUE(sphereInFrustum(f, {0, 0, -10}, 1));
    EXPECT_FALSE(sphereInFrustum(f, {0, 0, 50}, 1));
}

namespace {

// A box |x|,|y|,|z| < 10 with exact planes, in the frustum's order.
Frustum boxFrustum()
{
    Frustum f;
    // Normals point inwards: -x + 10 is positive for x < 10, so a positive distance means the
    // inner side.
    f.planes[kRightPlane] = {-1, 0, 0, 10};
    f.planes[kLeftPlane] = {1, 0, 0, 10};
    f.planes[kBottomPlane] = {0, 1, 0, 10};
    f.planes[kTopPlane] = {0, -1, 0, 10};
    f.planes[kFarPlane] = {0, 0, 1, 10};
    f.planes[kNearPlane] = {0, 0, -1, 10};
    return f;
}

}  // namespace

TEST(Frustum, SphereTouchingFromBehindIsOutside)
{
    Frustum f = boxFrustum();
    // The right plane gives -12 + 10 = -2, equal to -radius; the next case gives -1.5 and still
    // overlaps.
    EXPECT_FALSE(sphereInFrustum(f, {12, 0, 0}, 2));  // distance exactly -radius
    EXPECT_TRUE(sphereInFrustum(f, {11.5f, 0, 0}, 2));
    EXPECT_FALSE(sphereInFrustum(f, {0, 0, -13}, 2));
}

TEST(Frustum, CubeNeedsOneCornerInFrontOfEveryPlane)
{
    Frustum f = boxFrustum();
    EXPECT_TRUE(cubeInFrustum(f, {0, 0, 0}, 1));
    // The last argument is half the edge: the nearest corners are at x = 9.5, 0.5 in front of the
    // plane. With 1.0 they are at x = 10, distance 0, which does not count as in front.
    EXPECT_TRUE(cubeInFrustum(f, {11, 0, 0}, 1.5f));   // straddles the right plane
    EXPECT_FALSE(cubeInFrustum(f, {11, 0, 0}, 1.0f));  // nearest corners lie on the plane
    EXPECT_FALSE(cubeInFrustum(f, {0, -30, 0}, 1));
}

TEST(Frustum, BoxIsOutsideOnlyWhollyBeyondOnePlane)
{
    const Frustum box = boxFrustum();
    const Frustum perspective = testFrustum();
    // The rows hold references to the two frustums above, which must outlive the table.
    const struct {
        const Frustum& f;
        Vec3 lo, hi;
        bool inside;
        const char* what;
    } cases[] = {
        {box, {-1, -1, -1}, {1, 1, 1}, true, "inside"},
        {box, {-30, -30, -30}, {30, 30, 30}, true, "around the whole frustum"},
        {box, {9, -1, -1}, {40, 1, 1}, true, "straddles the right plane"},
        {box, {10.2f, -1, -1}, {40, 1, 1}, true, "within the margin of the right plane"},
        {box, {11, -1, -1}, {40, 1, 1}, false, "beyond the right plane"},
        {box, {-1, -1, -40}, {1, 1, -11}, false, "beyond the far plane"},
        {box, {-40, -40, -1}, {-11, 40, 1}, false, "beyond the left plane, long in y"},
        {perspective, {-1, -1, -20}, {1, 1, -10}, true, "ahead of the eye"},
        {perspective, {-1, -1, 1}, {1, 1, 5}, false, "behind the eye"},
        {perspective, {-1, -1, -3}, {1, 1, 3}, true, "around the near plane"},
        {perspective, {30, -1, -20}, {40, 1, -10}, false, "off to the right"},
        {perspective, {5, 5, -20}, {40, 40, -3}, true, "reaches into the view where it widens"},
    };
    // The box around the whole frustum has no corner inside, yet each plane has a corner in front
    // of it, so it must pass. The margin lets 0.2 beyond the right plane through but not 1. In the
    // perspective view, x = 30 at z = -20 is (-30 + 20) * 0.7071 = -7.07 from the right plane,
    // hence outside.
    for (const auto& c : cases)
        EXPECT_EQ(boxInFrustum(c.f, c.lo, c.hi), c.inside) << c.what;
}

TEST(Frustum, CubeNeedsOneCornerInFrontOfEveryPlaneOfAPerspective)
{
    Frustum f = testFrustum();
    EXPECT_TRUE(cubeInFrustum(f, {0, 0, -10}, 1));
    // Corners at z = -1.5 are 0.5 in front of the near plane, although the centre is behind it.
    EXPECT_TRUE(cubeInFrustum(f, {0, 0, 0}, 1.5f));   // straddles the near plane
    // The best corner for the right plane is x = 49, z = -11: (-49 + 11) * 0.7071 = -26.9, so none
    // is in front.
    EXPECT_FALSE(cubeInFrustum(f, {50, 0, -10}, 1));
}
