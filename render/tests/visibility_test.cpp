// Room-and-portal walk on a real (offscreen) OpenGL context: inside tests,
// back-facing portals, the narrowed view toward distant portals, occlusion queries.
#include "render/camera.h"
#include "render/view_frustum.h"
#include "render/visibility.h"

#include "app/frame_clock.h"
#include "platform/graphics_context.h"
#include "render/tests/gl_test_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::render {
namespace {

struct Rooms {
    std::vector<std::unique_ptr<scene::SceneNode>> nodes;
    std::vector<std::unique_ptr<scene::Portal>> portals;
    scene::CameraTrack camera;
    scene::Scene scene;

    scene::SceneNode& room(math::Vec3 lo, math::Vec3 hi)
    {
        nodes.push_back(std::make_unique<scene::SceneNode>());
        scene::SceneNode& n = *nodes.back();
        n.isRoom = 1;
        n.boxMin = lo;
        n.boxMax = hi;
        n.position = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        scene.nodes.push_back(&n);
        scene.rooms.push_back(&n);
        return n;
    }
    scene::SceneNode& member(scene::SceneNode& room)
    {
        nodes.push_back(std::make_unique<scene::SceneNode>());
        scene::SceneNode& n = *nodes.back();
        n.parentVisible = &room.visible;
        room.members.push_back(&n.visible);
        scene.nodes.push_back(&n);
        scene.objects.push_back(&n);
        return n;
    }
    // A square opening in the plane x = planeX, facing along normalX.
    scene::Portal& portal(scene::SceneNode& from, scene::SceneNode& to, float planeX, float y, float z,
                          float half, float normalX)
    {
        portals.push_back(std::make_unique<scene::Portal>());
        scene::Portal& p = *portals.back();
        // Wound counter-clockwise as seen from the side the normal points to: the query
        // pass culls back faces.
        p.points = {{planeX, y + half, z - half}, {planeX, y - half, z - half}, {planeX, y - half, z + half},
                    {planeX, y + half, z + half}};
        if (normalX > 0)
            std::swap(p.points[1], p.points[3]);
        p.pointCount = 4;
        p.triangles = {{0, 1, 2}, {0, 2, 3}};
        p.triangleCount = 2;
        p.centre = {planeX, y, z};
        p.normal = {normalX, 0, 0};
        p.targetVisible = &to.visible;
        p.target = &to;
        from.portals.push_back(&p);
        scene.portals.push_back(&p);
        return p;
    }
    // The camera looks along +X with Z up.
    void look(math::Vec3 eye)
    {
        camera.keyCount = 1;
        camera.keyPositions = {eye};
        camera.keyRotations = {math::Quat{0, 0, 0, 1}};
        camera.keyFovs = {0.8f};
        camera.position = eye;
        camera.direction = {1, 0, 0};
        camera.up = {0, 0, 1};
        camera.fov = 45.0f;
        scene.cameras = {&camera};
        scene.currentCamera = 0;
    }
    void reset()
    {
        for (scene::SceneNode* n : scene.nodes) {
            n->visible = 0;
            n->unprocessed = 1;
        }
    }
};

class VisibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gl.ok())
            GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
        platform::gGraphics.hasVertexBuffers = false;
        app::gFrameClock.frameStep = 0.0f;
    }
    test::GlTestContext gl;
};

TEST_F(VisibilityTest, CameraOnABoxFaceSeesNothingOfThatRoom)
{
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& b = r.room({1000, -500, 0}, {2000, 500, 400});
    scene::SceneNode& chair = r.member(a);
    r.portal(a, b, 1000, 0, 200, 100, -1);
    for (math::Vec3 eye : {math::Vec3{0, 0, 200}, math::Vec3{500, 500, 200}, math::Vec3{500, 0, 400}}) {
        r.look(eye);
        r.reset();
        visibilityWithFrustum(r.scene);
        EXPECT_FALSE(a.visible);
        EXPECT_FALSE(b.visible);
        EXPECT_FALSE(chair.visible);
        EXPECT_TRUE(r.scene.drawList.empty());
    }
    r.look({1, 0, 200});
    r.reset();
    visibilityWithFrustum(r.scene);
    EXPECT_TRUE(a.visible);
    EXPECT_TRUE(chair.visible);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(r.scene.drawList.size(), 3u);
}

TEST_F(VisibilityTest, BackFacingPortalOpensNothingButAVisibleRoomIsStillWalked)
{
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& b = r.room({1000, -500, 0}, {2000, 500, 400});
    scene::SceneNode& lamp = r.member(b);
    r.portal(a, b, 1000, 0, 200, 100, +1);  // faces away from the camera
    r.look({800, 0, 200});
    r.reset();
    visibilityWithFrustum(r.scene);
    EXPECT_TRUE(a.visible);
    EXPECT_FALSE(b.visible);
    EXPECT_FALSE(lamp.visible);

    // A second, front-facing opening into the same room opens it; the back-facing one
    // then walks the already visible room without testing it.
    r.portal(a, b, 1000, 300, 200, 100, -1);
    r.reset();
    visibilityWithFrustum(r.scene);
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(lamp.visible);
}

TEST_F(VisibilityTest, DistantPortalNarrowsTheViewForTheRoomBehindIt)
{
    // A -> B through a portal 900 units ahead; B -> C through a portal 3000 ahead,
    // either on the line of sight or 25 degrees off it: inside the full view, outside
    // the 30-degree view aimed at the first portal.
    for (float offset : {0.0f, 1400.0f}) {
        Rooms r;
        scene::SceneNode& a = r.room({0, -3000, 0}, {1000, 3000, 400});
        scene::SceneNode& b = r.room({1000, -3000, 0}, {3100, 3000, 400});
        scene::SceneNode& c = r.room({3100, -3000, 0}, {4000, 3000, 400});
        r.portal(a, b, 1000, 0, 200, 100, -1);
        scene::Portal& far = r.portal(b, c, 3100, offset, 200, 50, -1);
        r.look({100, 0, 200});
        applyCamera(r.camera);
        EXPECT_TRUE(math::sphereInFrustum(gViewFrustum, far.points[0], kPortalPointRadius));
        r.reset();
        visibilityWithFrustum(r.scene);
        EXPECT_TRUE(a.visible);
        EXPECT_TRUE(b.visible);
        EXPECT_EQ(bool(c.visible), offset == 0.0f) << "offset " << offset;
    }
    // Within 260 units of the first portal the full view tests the far portal.
    Rooms r;
    scene::SceneNode& a = r.room({0, -3000, 0}, {1000, 3000, 400});
    r.room({1000, -3000, 0}, {3100, 3000, 400});
    scene::SceneNode& c = r.room({3100, -3000, 0}, {4000, 3000, 400});
    r.portal(a, *r.scene.rooms[1], 1000, 0, 200, 100, -1);
    r.portal(*r.scene.rooms[1], c, 3100, 1300, 200, 50, -1);
    r.look({800, 0, 200});
    r.reset();
    visibilityWithFrustum(r.scene);
    EXPECT_TRUE(c.visible);
}

TEST_F(VisibilityTest, InstancesAreCulledByTheirCube)
{
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& ahead = r.member(a);
    scene::SceneNode& behind = r.member(a);
    for (scene::SceneNode* n : {&ahead, &behind}) {
        n->isInstance = 1;
        n->radius = 20;
    }
    ahead.position = {800, 0, 200};
    behind.position = {100, 0, 200};
    r.look({500, 0, 200});
    r.reset();
    visibilityWithFrustum(r.scene);
    EXPECT_TRUE(ahead.visible);
    EXPECT_FALSE(behind.visible);
}

TEST_F(VisibilityTest, QueriesOpenTheRoomBehindAPortalOneFrameLate)
{
    GLint bits = 0;
    glGetQueryiv(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
    if (bits == 0)
        GTEST_SKIP() << "no occlusion queries";
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& b = r.room({1000, -500, 0}, {2000, 500, 400});
    scene::Portal& p = r.portal(a, b, 1000, 0, 200, 100, -1);
    glGenQueries(1, &p.query);
    r.scene.useOcclusionQueries = 1;
    r.look({500, 0, 200});
    applyCamera(r.camera);
    std::vector<bool> seen;
    for (int frame = 0; frame < 3; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.reset();
        visibilityWithQueries(r.scene);
        seen.push_back(b.visible);
        EXPECT_TRUE(a.visible);
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    glDeleteQueries(1, &p.query);
}

}  // namespace
}  // namespace velmora::render
