// Room-and-portal walk on a real (offscreen) OpenGL context: inside tests,
// back-facing portals, the narrowed view toward distant portals, occlusion queries.
#include "render/camera.h"
#include "render/frame.h"
#include "render/frame_passes.h"
#include "render/instance_draw.h"
#include "render/materials.h"
#include "scene/model_instance.h"
#include "scene/vertex_store.h"
#include "render/view_frustum.h"
#include "render/visibility.h"

#include "core/frame_clock.h"
#include "platform/graphics_context.h"
#include "render/tests/gl_test_context.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "textures/texture_manager.h"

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
        n.parent = &room;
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
        core::gFrameClock.frameStep = 0.0f;
    }
    static bool hasOcclusionQueries()
    {
        GLint bits = 0;
        glGetQueryiv(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
        return bits != 0;
    }
    test::GlTestContext gl;
};

TEST_F(VisibilityTest, ChainsOfRoomsDeeperThanAnyCallStackAreWalked)
{
    // Every room opens into the next one through a portal in view: the walk goes the whole
    // chain, as deep as a file may make it.
    Rooms r;
    constexpr int kRooms = 100000;
    std::vector<scene::SceneNode*> rooms;
    rooms.push_back(&r.room({0, -500, 0}, {1000, 500, 400}));
    for (int i = 1; i < kRooms; ++i)
        rooms.push_back(&r.room({1000, -500, 0}, {2000, 500, 400}));
    for (int i = 0; i + 1 < kRooms; ++i)
        r.portal(*rooms[std::size_t(i)], *rooms[std::size_t(i) + 1], 900, 0, 200, 100, -1);
    scene::SceneNode& last = r.member(*rooms.back());
    r.look({500, 0, 200});
    r.reset();
    {
        // The main thread's stack may grow no further than 2 MB while the walk runs: a walk that
        // recursed once per room would need several times that.
        rlimit saved{};
        getrlimit(RLIMIT_STACK, &saved);
        rlimit small = saved;
        small.rlim_cur = 2u << 20;
        setrlimit(RLIMIT_STACK, &small);
        visibilityWithFrustum(r.scene);
        setrlimit(RLIMIT_STACK, &saved);
    }
    EXPECT_EQ(rooms.back()->visible, 1);
    EXPECT_EQ(last.visible, 1);
}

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

TEST_F(VisibilityTest, DrawListTakesNearerRoomsFirstWithoutMovingWhatBlends)
{
    // Node order: far room, its detail, the camera's room, a blended detail of it, an opaque
    // detail of it, an instance. The opaque stretch before the blended node goes room by
    // room, nearest first, each room's shell after its meshes; the blended node and everything
    // after it keep their places.
    Rooms r;
    scene::SceneNode& far = r.room({3000, -500, 0}, {4000, 500, 400});
    scene::SceneNode& farDetail = r.member(far);
    scene::SceneNode& near = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& veil = r.member(near);
    scene::SceneNode& chair = r.member(near);
    scene::SceneNode& clock = r.member(near);
    clock.isInstance = 1;
    auto& opaque = textures::gTextureManager.opaque;
    opaque.assign(3, 1);
    opaque[2] = 0;
    scene::Material solid, blended;
    solid.baseTexture = 1;
    blended.baseTexture = 2;
    farDetail.materials = {&solid};
    chair.materials = {&solid};
    veil.materials = {&solid, &blended};
    // Node order puts the far room first.
    r.scene.nodes = {&far, &farDetail, &near, &veil, &chair, &clock};
    for (scene::SceneNode* n : r.scene.nodes)
        n->visible = 1;
    r.look({500, 0, 200});
    rebuildDrawList(r.scene);
    EXPECT_EQ(r.scene.drawList, (std::vector<scene::SceneNode*>{&near, &farDetail, &far, &veil, &chair, &clock}));
    // From inside the far room its stretch comes first, the detail before the shell.
    r.look({3500, 0, 200});
    rebuildDrawList(r.scene);
    EXPECT_EQ(r.scene.drawList, (std::vector<scene::SceneNode*>{&farDetail, &far, &near, &veil, &chair, &clock}));
    opaque.clear();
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
    if (!hasOcclusionQueries())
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

// A portal whose query saw samples is asked again only every few frames: the room behind is let
// go of within that hold once the doorway leaves the view, and once the doorway is back in
// view, the room opens one frame later, as with a query every frame.
TEST_F(VisibilityTest, HeldQueryResultsLetGoWithinAFewFramesAndReopenOneFrameLate)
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
    auto frames = [&](int count, math::Vec3 direction) {
        r.camera.direction = direction;
        applyCamera(r.camera);
        std::vector<bool> seen;
        for (int frame = 0; frame < count; ++frame) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            r.reset();
            visibilityWithQueries(r.scene);
            seen.push_back(b.visible);
        }
        return seen;
    };
    EXPECT_EQ(frames(6, {1, 0, 0}), (std::vector<bool>{false, true, true, true, true, true}));
    // Facing away: let go of within the hold, and hidden for good.
    const std::vector<bool> away = frames(8, {-1, 0, 0});
    const auto firstHidden = std::find(away.begin(), away.end(), false);
    ASSERT_NE(firstHidden, away.end());
    EXPECT_LE(firstHidden - away.begin(), 4);
    EXPECT_TRUE(std::all_of(firstHidden, away.end(), [](bool v) { return !v; }));
    EXPECT_EQ(frames(3, {1, 0, 0}), (std::vector<bool>{false, true, true}));
    glDeleteQueries(1, &p.query);
}

TEST_F(VisibilityTest, PreparingASceneNamesQueriesForPortalsAndObjectsOnly)
{
    if (!hasOcclusionQueries())
        GTEST_SKIP() << "no occlusion queries";
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    scene::SceneNode& b = r.room({1000, -500, 0}, {2000, 500, 400});
    scene::Portal& p = r.portal(a, b, 1000, 0, 200, 100, -1);
    scene::SceneNode& chair = r.member(a);
    scene::SceneNode& lamp = r.member(b);
    prepareScene(r.scene, {false, false}, std::nullopt);
    EXPECT_EQ(r.scene.useOcclusionQueries, 0);
    EXPECT_EQ(p.query + chair.occlusionQuery + lamp.occlusionQuery, 0u);

    prepareScene(r.scene, {true, false}, std::nullopt);
    EXPECT_EQ(r.scene.useOcclusionQueries, 1);
    const std::set<std::uint32_t> names{p.query, chair.occlusionQuery, lamp.occlusionQuery};
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count(0u), 0u);
    EXPECT_EQ(a.occlusionQuery + b.occlusionQuery, 0u);
    for (std::uint32_t name : names)
        glDeleteQueries(1, &name);
}

TEST_F(VisibilityTest, TheWalkHandsBackTheArmedEmittersInView)
{
    Rooms r;
    scene::SceneNode& a = r.room({0, -500, 0}, {1000, 500, 400});
    std::vector<scene::ModelDummy> dummies(3);
    const math::Vec3 places[] = {{800, 0, 200}, {-2000, 0, 200}, {900, 100, 200}};
    const char* names[] = {"steam01", "behind", "sparks"};
    for (std::size_t i = 0; i < dummies.size(); ++i) {
        dummies[i].kind = scene::kEmitterDummy;
        dummies[i].shortName = names[i];
        dummies[i].worldPosition = places[i];
        dummies[i].rotation = math::Quat{0, 0, float(i), 1};
        a.members.push_back(&dummies[i].visible);
        r.scene.dummies.push_back(&dummies[i]);
    }
    r.look({500, 0, 200});
    for (int frame = 0; frame < 2; ++frame) {
        clearEmittersInView();
        r.reset();
        visibilityWithFrustum(r.scene);
        const std::span<const EmitterInView> seen = emittersInView();
        ASSERT_EQ(seen.size(), 2u) << "frame " << frame;
        EXPECT_EQ(seen[0].effectName, "steam01");
        EXPECT_EQ(seen[0].position, places[0]);
        EXPECT_EQ(seen[1].effectName, "sparks");
        EXPECT_EQ(seen[1].rotation, (math::Quat{0, 0, 2, 1}));
        // Every dummy is disarmed until the next walk finds it again.
        for (const scene::ModelDummy& d : dummies)
            EXPECT_EQ(d.visible, 0);
    }
}


TEST_F(VisibilityTest, EveryMaterialLeavesDepthAndCullingAsItFoundThem)
{
    scene::Scene empty;
    bindVertexStore(empty);
    for (int flags = 0; flags < 32; ++flags) {
        scene::Material m;
        m.additive = flags & 1;
        m.twoSided = (flags >> 1) & 1;
        m.hasGlow = (flags >> 2) & 1;
        m.lightmapped = (flags >> 3) & 1;
        m.hasEnv = (flags >> 4) & 1;
        glEnable(GL_CULL_FACE);
        drawMaterial(m);
        GLboolean mask = GL_FALSE;
        GLint depthFunc = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        EXPECT_EQ(mask, GL_TRUE) << flags;
        EXPECT_EQ(depthFunc, GL_LESS) << flags;
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << flags;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << flags;
        // The texture coordinates point back at the base coordinates after a lightmap pass.
        void* pointer = nullptr;
        glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer) -
                      reinterpret_cast<std::uintptr_t>(scene::gVertexStore.vertices.data()),
                  24u)
            << flags;
    }
    unbindVertexStore(empty);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VisibilityTest, NodeLightsBindAndRelease)
{
    scene::SceneLight warm;
    warm.position[0] = 100;
    warm.diffuse[0] = 0.5f;
    warm.range = 1000.0f;
    scene::SceneNode node;
    node.lights = {&warm, &warm};
    glDisable(GL_LIGHTING);
    bindNodeLights(node);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    GLfloat attenuation = 0;
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &attenuation);
    EXPECT_FLOAT_EQ(attenuation, 1000.0f * 2e-6f);
    releaseNodeLights(node);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // A node with more lights than OpenGL has binds only the first ones.
    GLint maxLights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    scene::SceneNode crowded;
    crowded.lights.assign(std::size_t(maxLights) + 3, &warm);
    bindNodeLights(crowded);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "no light past the last one was named";
    for (GLint i = 0; i < maxLights; ++i) {
        EXPECT_TRUE(glIsEnabled(GLenum(GL_LIGHT0 + i))) << "light " << i;
        glGetLightfv(GLenum(GL_LIGHT0 + i), GL_LINEAR_ATTENUATION, &attenuation);
        EXPECT_FLOAT_EQ(attenuation, 1000.0f * 2e-6f) << "light " << i;
    }
    releaseNodeLights(crowded);
    for (GLint i = 0; i < maxLights; ++i)
        EXPECT_FALSE(glIsEnabled(GLenum(GL_LIGHT0 + i))) << "light " << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VisibilityTest, InstanceDrawReturnsTheModelViewMatrixToItsEntryValue)
{
    scene::ModelInstance instance;
    instance.nodes.resize(3);
    instance.nodes[0].name = "Hull";
    instance.nodes[0].pivot = {1, 2, 3};
    instance.nodes[0].children = {1};
    instance.nodes[1].pivot = {40, 0, 7};
    instance.nodes[1].children = {2};
    instance.nodes[1].angleY = -252.0f;
    instance.nodes[2].pivot = {-3, 15, 90};
    instance.nodes[2].angleZ = 33.0f;
    instance.nodes[2].angleX = 12.0f;
    instance.position = {500, -200, 30};
    instance.rotation = {0.2f, 0.3f, -0.1f, 0.92736185f};  // unit length
    scene::updateInstance(instance, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(10, 20, 30, 0, 0, 0, 0, 0, 1);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    drawInstance(instance, false);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-3) << i;

    // A chain deeper than any call stack holds is drawn and undone all the same: every node
    // moves by its pivot (one unit, back and forth, so the sum stays small) and some turn, so
    // any step left undone would show.
    scene::ModelInstance deep;
    deep.nodes.resize(150000);
    deep.nodes[0].name = "Hull";
    for (std::size_t i = 0; i + 1 < deep.nodes.size(); ++i)
        deep.nodes[i].children = {std::int32_t(i + 1)};
    for (std::size_t i = 0; i < deep.nodes.size(); ++i) {
        deep.nodes[i].pivot = {float(i % 2), float(i % 3 == 0), 0.0f};
        if (i % 10000 == 7)
            deep.nodes[i].angleZ = deep.nodes[i].angleX = 30.0f;
    }
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    rlimit saved{};
    getrlimit(RLIMIT_STACK, &saved);
    rlimit small = saved;
    small.rlim_cur = 2u << 20;  // a walk that recursed once per node would need far more
    setrlimit(RLIMIT_STACK, &small);
    scene::updateInstance(deep, 1.0f);
    drawInstance(deep, false);
    setrlimit(RLIMIT_STACK, &saved);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-3) << i;
}

}  // namespace
}  // namespace velmora::render
