// Instance trees, the transform pass, the clock's hands and pendulum, the orrery's nesting.
#include "scene/model_instance.h"
#include "scene/scene_objects.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>

namespace velmora::scene {
namespace {

// Any parent other than "Scene Root" marks the sub-mesh as attached, even a name that no sub-mesh
// carries; the tests use this to build dangling links.
SubMesh subMesh(const std::string& name, const std::string& parent, math::Vec3 pivot = {})
{
    SubMesh m;
    m.name = name;
    m.parentName = parent;
    m.attached = parent == "Scene Root" ? 0 : 1;
    m.pivot = pivot;
    return m;
}

StaticModel model(std::vector<SubMesh> meshes)
{
    StaticModel m;
    m.subMeshes = std::move(meshes);
    // Counted after the move, from the member: the parameter has given up its contents by then.
    m.subMeshCount = std::int32_t(m.subMeshes.size());
    return m;
}

// Returns the first node of that name, so tests with repeated names index the nodes directly. An
// unknown name records a failure and carries on with the first node, which keeps the reference
// valid.
const ModelNode& node(const ModelInstance& instance, const std::string& name)
{
    for (const ModelNode& n : instance.nodes)
        if (n.name == name)
            return n;
    ADD_FAILURE() << "no node " << name;
    return instance.nodes.front();
}

// Tells whether the update pass reached a node. Tests give each node an angle first; a node that
// was passed over keeps the default rotation.
bool turned(const ModelNode& n) { return !(n.localRotation == math::Quat{}); }

// Effective turn of an angle in degrees, with pi taken as 3.14 in the half angle.
float radiansOf(float degrees) { return degrees * 3.14f / 180.0f; }

// Has no parent name, because the test that uses it hangs it on a node by hand after the instance
// is built.
ModelDummy steam()
{
    ModelDummy dummy;
    dummy.kind = kEmitterDummy;
    return dummy;
}

::testing::AssertionResult near(math::Vec3 got, math::Vec3 want, float tolerance = 0.01f)
{
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << "), expected ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

TEST(ModelInstance, TreeStartsAtHullAndLeavesOutSceneRootAndDanglingParents)
{
    const StaticModel m = model({subMesh("Hull", "Scene Root"), subMesh("CollMesh", "Scene Root"),
                                 subMesh("Other", "Scene Root"), subMesh("Arrow01", "Hull"),
                                 subMesh("Tip", "Arrow01"), subMesh("Lost", "Nowhere"), subMesh("LostChild", "Lost")});
    ModelInstance instance;
    buildInstance(instance, m);
    // Nodes keep the order of the sub-meshes, so the child numbers below are positions in the list
    // above: 3 is Arrow01, 4 is Tip, 6 is LostChild. Nodes outside the Hull tree are still created
    // and linked by name.
    ASSERT_EQ(instance.nodeCount, 7);
    EXPECT_EQ(node(instance, "Hull").children, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(node(instance, "Arrow01").children, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(node(instance, "Lost").children, (std::vector<std::int32_t>{6}));
    for (ModelNode& n : instance.nodes)
        n.angleZ = 90.0f;
    // The walk begins at Hull and follows child links. Lost names a parent that does not exist, so
    // neither it nor LostChild can be reached, although the link between those two is intact.
    updateInstance(instance, 1.0f);
    for (const char* reached : {"Hull", "Arrow01", "Tip"})
        EXPECT_TRUE(turned(node(instance, reached))) << reached;
    for (const char* left : {"CollMesh", "Other", "Lost", "LostChild"})
        EXPECT_FALSE(turned(node(instance, left))) << left;
}

TEST(ModelInstance, WithoutHullNothingUpdates)
{
    ModelInstance instance;
    // Arm is linked under Body as usual, but the walk looks for a node named Hull to start from
    // and finds none.
    buildInstance(instance, model({subMesh("Body", "Scene Root"), subMesh("Arm", "Body")}));
    for (ModelNode& n : instance.nodes)
        n.angleY = 45.0f;
    updateInstance(instance, 1.0f);
    for (const ModelNode& n : instance.nodes)
        EXPECT_FALSE(turned(n));
}

TEST(ModelInstance, RepeatedParentNamesGiveTheChildToEveryNodeOfTheName)
{
    // Two doors of one name, one turned a quarter: the handle hangs under each, is transformed
    // under each and its dummy placed under each.
    StaticModel m = model({subMesh("Hull", "Scene Root"), subMesh("Door", "Hull", {10, 0, 0}),
                           subMesh("Door", "Hull", {20, 0, 0}), subMesh("Handle", "Door", {15, 0, 0})});
    ModelDummy steam;
    steam.parentName = "Handle";
    steam.kind = kEmitterDummy;
    steam.position = {15, 0, 0};
    m.dummies.push_back(steam);
    ModelInstance instance;
    buildInstance(instance, m);
    // Both doors list the same index 3: the handle is one shared node visited twice, not two
    // copies.
    EXPECT_EQ(instance.nodes[1].children, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(instance.nodes[2].children, (std::vector<std::int32_t>{3}));
    instance.nodes[2].angleZ = 90.0f;
    std::vector<math::Vec3> placed;
    // Positions are collected inside the callback because the second visit places the same handle
    // again; reading the node afterwards would give one result instead of two.
    updateInstance(instance, 1.0f, [&](ModelDummy& dummy) { placed.push_back(dummy.worldPosition); });
    ASSERT_EQ(placed.size(), 2u);
    const float a = radiansOf(90.0f);
    EXPECT_TRUE(near(placed[0], {15, 0, 0}, 1e-3f)) << placed[0].x << " " << placed[0].y;
    // The handle lies 5 before the second door's pivot at 20, so a quarter turn takes it to about
    // (19.996, -5, 0). With an exact pi x would be 20, which is off by four times the tolerance;
    // the expected value has to use 3.14 as well.
    EXPECT_TRUE(near(placed[1], {20 - 5 * std::cos(a), -5 * std::sin(a), 0}, 1e-3f)) << placed[1].x << " " << placed[1].y;
}

TEST(ModelInstance, LoopsRepeatsAndDeepChainsAreWalkedToAnEnd)
{
    // Names that loop: each link that would lead back onto the walk's path is dropped, the
    // other repeats stay (the B under the second A is walked as well as the one under the first).
    ModelInstance loop;
    // By name alone, nodes 1, 3 and 4 (A) would each get children 2 and 5, and nodes 2 and 5 (B)
    // would each get child 1. Walking 0, 3, 2, 1 drops the link from 1 back to 2, then going on to
    // 5 drops its link back to 1. That leaves 1 with just 5, and 5 with nothing.
    buildInstance(loop, model({subMesh("Hull", "Scene Root"), subMesh("A", "B"), subMesh("B", "A"),
                               subMesh("A", "Hull"), subMesh("A", "Hull"), subMesh("B", "A")}));
    EXPECT_EQ(loop.nodes[0].children, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(loop.nodes[3].children, (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(loop.nodes[4].children, (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(loop.nodes[2].children, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(loop.nodes[1].children, (std::vector<std::int32_t>{5}));
    EXPECT_TRUE(loop.nodes[5].children.empty());
    updateInstance(loop, 1.0f);

    // Names repeated so that every level doubles the tree: the walk stops at its bound.
    std::vector<SubMesh> doubling{subMesh("Hull", "Scene Root")};
    // Each of the two nodes in a level hangs under both nodes of the level above. The 81 nodes
    // hold no loop, so no link is dropped, yet 2^39 different paths lead to the last node.
    for (int level = 0; level < 40; ++level)
        for (int copy = 0; copy < 2; ++copy)
            doubling.push_back(subMesh("L" + std::to_string(level), level == 0 ? "Hull" : "L" + std::to_string(level - 1)));
    ModelInstance wide;
    buildInstance(wide, model(std::move(doubling)));
    std::size_t visits = 0;
    // Placed on the last node, so a visit is counted each time the walk gets to the bottom level.
    // The checks below ask that it gets there at least once and still ends after fewer than 131072
    // such visits.
    wide.nodes[wide.nodes.size() - 1].dummies.push_back(steam());
    updateInstance(wide, 1.0f, [&](ModelDummy&) { ++visits; });
    EXPECT_GT(visits, 0u);
    EXPECT_LT(visits, std::size_t(1) << 17) << "the walk grew without bound";

    // A chain far deeper than any call stack holds: transforms and dummies reach its end.
    constexpr int kDepth = 100000;
    // Each node sits 1 further along X than its parent, so the last one, n99999, is 99999 from the
    // Hull.
    std::vector<SubMesh> chain{subMesh("Hull", "Scene Root")};
    for (int i = 1; i < kDepth; ++i)
        chain.push_back(subMesh("n" + std::to_string(i), i == 1 ? "Hull" : "n" + std::to_string(i - 1),
                                {float(i), 0, 0}));
    StaticModel deep = model(std::move(chain));
    ModelDummy steam;
    steam.parentName = "n" + std::to_string(kDepth - 1);
    steam.kind = kEmitterDummy;
    steam.position = {float(kDepth - 1), 0, 1};
    deep.dummies.push_back(steam);
    ModelInstance instance;
    {
        // The stack may grow no further than 2 MB meanwhile: a walk that recursed once per
        // node would need several times that.
        rlimit saved{};
        getrlimit(RLIMIT_STACK, &saved);
        rlimit small = saved;
        // Just the soft limit is lowered. The hard limit stays as it was, which is what allows the
        // old value to be restored below.
        small.rlim_cur = 2u << 20;
        setrlimit(RLIMIT_STACK, &small);
        buildInstance(instance, deep);
        instance.nodes[0].angleZ = 180.0f;  // pi taken as 3.14: nearly a half turn
        updateInstance(instance, 1.0f);
        setrlimit(RLIMIT_STACK, &saved);
    }
    const ModelNode& end = instance.nodes.back();
    const float a = radiansOf(180.0f);
    // Pi taken as 3.14 matters at this length: the end lands about 159 off the X axis, where an
    // exact half turn would put it at 0. The tolerance of 1 leaves room for rounding over a chain
    // of 99999 steps.
    EXPECT_TRUE(near(end.worldPosition, {float(kDepth - 1) * std::cos(a), float(kDepth - 1) * std::sin(a), 0}, 1.0f));
    ASSERT_EQ(end.dummies.size(), 1u);
    // The dummy is 1 above the last pivot, and a turn about Z leaves that height alone.
    EXPECT_TRUE(near(end.dummies[0].worldPosition, {end.worldPosition.x, end.worldPosition.y, 1}, 1.0f));
}

TEST(ModelInstance, ClockHandsTurnAboutTheirOwnPivots)
{
    ModelInstance instance;
    buildInstance(instance, model({subMesh("Hull", "Scene Root"), subMesh("Pendulum", "Hull", {0, 0, 40}),
                                   subMesh("Arrow01", "Hull", {0, 0, 100}), subMesh("Tip", "Arrow01", {0, 0, 150})}));
    setNodeAngleY(instance, "Arrow01", -90.0f);
    // A name that no node carries is ignored, so a model may lack a hand.
    setNodeAngleY(instance, "No such hand", 30.0f);
    updateInstance(instance, 1.0f);
    // The hand's pivot stays; the point 50 above it swings round the Y axis by -90 degrees.
    EXPECT_TRUE(near(node(instance, "Arrow01").worldPosition, {0, 0, 100}));
    const float a = radiansOf(-90.0f);
    // Tip has no angle of its own and moves because its parent turns. With 3.14 for pi its height
    // comes to about 100.04, so the comparison with the round (-50, 0, 100) below needs the wider
    // tolerance of 0.1.
    EXPECT_TRUE(near(node(instance, "Tip").worldPosition, {50.0f * std::sin(a), 0, 100 + 50.0f * std::cos(a)}));
    EXPECT_TRUE(near(node(instance, "Tip").worldPosition, {-50, 0, 100}, 0.1f));
    // The pendulum is a sibling of the hand, not its child, and must not pick up its turn.
    EXPECT_FALSE(turned(node(instance, "Pendulum")));
    EXPECT_TRUE(near(node(instance, "Pendulum").worldPosition, {0, 0, 40}));
}

TEST(ModelInstance, DummiesFollowTheirNodeAndThePlacement)
{
    StaticModel m = model({subMesh("Hull", "Scene Root", {0, 0, 5})});
    ModelDummy steam;
    steam.name = "emit steam01";
    steam.parentName = "Hull";
    steam.kind = kEmitterDummy;
    steam.position = {10, 20, 30};
    m.dummies.push_back(steam);
    ModelInstance instance;
    buildInstance(instance, m);
    ASSERT_EQ(node(instance, "Hull").dummies.size(), 1u);
    // Building the instance stores the dummy relative to its node's pivot: 30 - 5 = 25. The update
    // adds the pivot's world height of 5 again, which gives the 30 checked below; keeping the
    // file's 30 would end at 35.
    EXPECT_TRUE(near(node(instance, "Hull").dummies[0].position, {10, 20, 25}));
    instance.position = {1000, 2000, 0};
    updateInstance(instance, 1.0f);
    // P + (dummy - Hull pivot) + Hull's world position.
    EXPECT_TRUE(near(node(instance, "Hull").dummies[0].worldPosition, {1010, 2020, 30}));
}

// Expected angles in degrees, listed minute, hour, second, unlike the time in front of them. All
// are zero or negative.
struct ClockCase {
    int hour, minute, second;
    float minuteHand, hourHand, secondHand;
};

TEST(SceneObjects, HandAngles)
{
    // At 15:42:07 the minute hand is at 42 * 6 = 252, with nothing added for the seconds, and the
    // hour hand at 3 * 30 + 42 * 0.5 = 111. Hour 12 is not reduced to 0: 12:30 gives 12 * 30 + 15
    // = 375, the same direction as the 15 of 0:30 but a different number.
    for (const ClockCase& c : {ClockCase{15, 42, 7, -252.0f, -111.0f, -42.0f},
                               ClockCase{12, 30, 0, -180.0f, -375.0f, 0.0f},
                               ClockCase{0, 30, 0, -180.0f, -15.0f, 0.0f}}) {
        platform::LocalTime time;
        time.hour = std::uint16_t(c.hour);
        time.minute = std::uint16_t(c.minute);
        time.second = std::uint16_t(c.second);
        const ClockHands hands = clockHands(time);
        EXPECT_NEAR(hands.minute, c.minuteHand, 1e-3) << c.hour << ":" << c.minute;
        EXPECT_NEAR(hands.hour, c.hourHand, 1e-3) << c.hour << ":" << c.minute;
        EXPECT_NEAR(hands.second, c.secondHand, 1e-3) << c.hour << ":" << c.minute;
    }
}

TEST(SceneObjects, PendulumBouncesBetweenZeroAnd35)
{
    ModelInstance clock;
    buildInstance(clock, model({subMesh("Hull", "Scene Root"), subMesh("Pendulum", "Hull"),
                                subMesh("Arrow01", "Hull"), subMesh("Arrow02", "Hull"), subMesh("Arrow03", "Hull")}));
    // The swing lives in a global that outlasts a test, so both its angle and its direction are
    // set here before the first frame.
    gSceneObjects.pendulumAngle = 0.0f;
    gSceneObjects.pendulumDirection = -1;
    platform::LocalTime time;
    time.hour = 15;
    time.minute = 42;
    time.second = 7;
    std::vector<float> angles;
    for (int frame = 0; frame < 200; ++frame) {
        animateClock(clock, time, 1.0f);
        // The node gets the negated swing angle, so the sign is turned back to compare with the
        // range of 0 to 35.
        angles.push_back(-node(clock, "Pendulum").angleY);
    }
    // The first step goes below 0; the next frame bounces back up.
    EXPECT_NEAR(angles[0], -0.6f, 1e-4);
    EXPECT_NEAR(angles[1], 0.6f, 1e-4);
    // 0.6 a frame up to 35.4, clamped to 35 the frame after, then down again.
    EXPECT_NEAR(angles[59], 35.4f, 1e-3);
    EXPECT_NEAR(angles[60], 34.4f, 1e-3);
    // The limit is applied a frame after it is passed, so the overshoot of one 0.6 step is visible
    // at either end and the bounds allow for it. The 200 frames take in the first rise, the fall
    // to -0.4 at frame 118 and a second peak at frame 177.
    for (float a : angles) {
        EXPECT_GE(a, -0.61f);
        EXPECT_LE(a, 35.41f);
    }
    EXPECT_FLOAT_EQ(node(clock, "Arrow01").angleY, -252.0f);
    EXPECT_FLOAT_EQ(node(clock, "Arrow02").angleY, -111.0f);
    EXPECT_FLOAT_EQ(node(clock, "Arrow03").angleY, -42.0f);
}

TEST(SceneObjects, OrreryNestsItsTurns)
{
    ModelInstance orrery;
    // The planet dummies 01 and 04 have their pivot at the centre, so turning one carries its
    // planet round at the planet's own distance. planet_dummy05 and moon01 share the pivot at 350,
    // 50 beyond planet04.
    buildInstance(orrery, model({subMesh("Hull", "Scene Root"), subMesh("orbit3", "Hull"),
                                 subMesh("planet_dummy04", "orbit3"), subMesh("planet04", "planet_dummy04", {300, 0, 0}),
                                 subMesh("planet_dummy05", "planet04", {350, 0, 0}),
                                 subMesh("moon01", "planet_dummy05", {350, 0, 0}),
                                 subMesh("planet_dummy01", "Hull"), subMesh("planet01", "planet_dummy01", {100, 0, 0})}));
    gSceneObjects.orreryTime = 100.0f;
    animateOrrery(orrery, 2.0f);
    // A frame delta of 2 advances the time by 1. The angles below are 0.3, 0.4 and 2 times the
    // starting value of 100.
    EXPECT_FLOAT_EQ(gSceneObjects.orreryTime, 101.0f);
    EXPECT_FLOAT_EQ(node(orrery, "planet_dummy04").angleZ, 30.0f);
    EXPECT_FLOAT_EQ(node(orrery, "planet04").angleZ, 40.0f);
    EXPECT_FLOAT_EQ(node(orrery, "moon01").angleZ, 200.0f);
    // Until this pass runs, the nodes have new angles but not the world positions that follow from
    // them.
    updateInstance(orrery, 1.0f);
    // planet01 is carried about the centre by its dummy's 60 degrees.
    const float d1 = radiansOf(60.0f);
    EXPECT_TRUE(near(node(orrery, "planet01").worldPosition, {100 * std::cos(d1), 100 * std::sin(d1), 0}, 0.05f));
    // The moon's dummy: carried by planet_dummy04 (30), then about planet04 by 30 + 40.
    const float a = radiansOf(30.0f), b = radiansOf(70.0f);
    // planet04 is 300 out at 30 degrees, and the remaining 50 point along 30 + 40 = 70 degrees,
    // which comes to about (277, 197). orbit3 lies between Hull and planet_dummy04 but adds no
    // turn.
    const math::Vec3 moon{300 * std::cos(a) + 50 * std::cos(b), 300 * std::sin(a) + 50 * std::sin(b), 0};
    EXPECT_TRUE(near(node(orrery, "planet_dummy05").worldPosition, moon, 0.05f));
    // The moon turns about its dummy's pivot: its own angle does not move it.
    EXPECT_TRUE(near(node(orrery, "moon01").worldPosition, moon, 0.05f));
}

}  // namespace
}  // namespace velmora::scene
