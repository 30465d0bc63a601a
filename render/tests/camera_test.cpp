// Camera path step, shuffle bag and node key playback.
#include "render/camera.h"
#include "render/frame_passes.h"
#include "render/screen_effects.h"

#include "core/frame_clock.h"
#include "core/random.h"
#include "platform/graphics_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::render {
namespace {

// Drives the camera tour and node key playback with hand-built tracks and fixed frame steps, so
// the expected keys and positions can be worked out on paper. Step tests call stepCameraPath or
// advanceNodeKeys directly, while tour tests go through prepareCameras and then one updateCamera
// per frame. BagScene wraps short tracks in a scene for the tests of play order. The frame clock,
// front-end options, gCameraTour and gScreenEffects are globals shared by the tests, so a value
// one test leaves behind reaches the next.
math::Vec3 keyPos(int i) { return {float(i) * 10.0f, float(i) * -3.0f, 100.0f + float(i)}; }

std::unique_ptr<scene::CameraTrack> makeTrack(int keys)
{
    auto track = std::make_unique<scene::CameraTrack>();
    track->keyCount = keys;
    for (int i = 0; i < keys; ++i) {
        track->keyPositions.push_back(keyPos(i));
        track->keyRotations.push_back(math::Quat{0.0f, 0.0f, 0.0f, 1.0f});
        track->keyFovs.push_back(0.8f + 0.01f * float(i));
    }
    if (keys > 0) {
        // As the loader starts a track with keys.
        track->position = track->keyPositions[0];
        track->fov = 45.0f;
    }
    return track;
}

TEST(CameraPath, SnapshotAtKey297AndFinishAt298For300Keys)
{
    // The frame step moves the fraction by step * 0.075 keys a frame: 1 key (a step of 40/3),
    // 1.5 keys (20) or 7.5 keys (100), so at the larger steps some frames cross two keys or
    // more and key 297 is passed over without a frame ending on it.
    struct Case {
        float step;
        int finishFrame;
    };
    for (const Case c : {Case{40.0f / 3.0f, 299}, Case{20.0f, 199}, Case{100.0f, 40}}) {
        auto track = makeTrack(300);
        gCameraTour.pathFraction = 0.0f;
        int snapshots = 0, snapshotKey = -1, finishFrame = -1;
        for (int frame = 1; frame <= 400 && finishFrame < 0; ++frame) {
            const int before = track->keyIndex;
            bool snapshot = false;
            stepCameraPath(*track, c.step, snapshot);
            if (snapshot) {
                ++snapshots;
                snapshotKey = track->finished ? 298 : track->keyIndex;
                // The key entered this frame is 297, or the frame crossed it.
                EXPECT_LE(before, 297) << c.step;
            }
            if (track->finished)
                finishFrame = frame;
        }
        EXPECT_EQ(snapshots, 1) << c.step;
        EXPECT_GE(snapshotKey, 297) << c.step;
        EXPECT_EQ(finishFrame, c.finishFrame) << c.step;
        // The finish resets the camera to its first key.
        EXPECT_EQ(track->keyIndex, 0);
        EXPECT_EQ(gCameraTour.pathFraction, 0.0f);
        EXPECT_FLOAT_EQ(track->position.x, keyPos(0).x);
        EXPECT_FLOAT_EQ(track->fov, 0.8f * kFovScale);
    }
}

TEST(CameraPath, EveryFrameMovesAsFarAsItsStepAcrossKeys)
{
    // Keys 10 units apart along x: a frame moves 10 * step * 0.075 units, the frames that enter
    // a key included (the fraction keeps what it ran past the key), at 55 and 30 frames a second
    // and at steps that cross several keys a frame.
    for (const float step : {1.0f, 55.0f / 30.0f, 3.0f, 20.0f, 37.0f}) {
        auto track = makeTrack(300);
        gCameraTour.pathFraction = 0.0f;
        bool snapshot = false;
        stepCameraPath(*track, step, snapshot);
        float last = track->position.x;
        float slowest = 1e9f, fastest = 0.0f;
        int keysEntered = 0;
        for (int frame = 0; frame < 5000; ++frame) {
            const int key = track->keyIndex;
            stepCameraPath(*track, step, snapshot);
            if (track->finished)
                break;
            keysEntered += track->keyIndex - key;
            const float moved = track->position.x - last;
            last = track->position.x;
            slowest = std::min(slowest, moved);
            fastest = std::max(fastest, moved);
        }
        const float want = 10.0f * step * kCameraKeySpeed;
        EXPECT_NEAR(slowest, want, want * 0.01f) << "step " << step;
        EXPECT_NEAR(fastest, want, want * 0.01f) << "step " << step;
        EXPECT_GT(keysEntered, 250) << "step " << step;
    }
}

// The position comes from the fraction before the step: halfway between keys 0 and 1 gives x = 5,
// z = 100.5 and field of view 0.805. Only then does the step of 1 add 0.075 to the fraction.
TEST(CameraPath, InterpolatesPositionAndFovAndDerivesViewVectors)
{
    auto track = makeTrack(10);
    gCameraTour.pathFraction = 0.5f;
    bool snapshot = false;
    stepCameraPath(*track, 1.0f, snapshot);
    EXPECT_FLOAT_EQ(track->position.x, 5.0f);
    EXPECT_FLOAT_EQ(track->position.z, 100.5f);
    EXPECT_FLOAT_EQ(track->fov, 0.805f * kFovScale);
    EXPECT_FLOAT_EQ(gCameraTour.pathFraction, 0.5f + 0.075f);
    // The identity orientation looks along -Z with +Y up.
    EXPECT_FLOAT_EQ(track->direction.z, -1.0f);
    EXPECT_FLOAT_EQ(track->up.y, 1.0f);
    EXPECT_FALSE(snapshot);
}

// Key 7 is n - 3 for 10 keys. With no time passing the camera stays there, and each call raises
// the request again, so a caller must expect repeats.
TEST(CameraPath, ZeroStepAtKeyNMinus3KeepsRequestingSnapshots)
{
    auto track = makeTrack(10);
    track->keyIndex = 7;
    gCameraTour.pathFraction = 0.0f;
    for (int i = 0; i < 3; ++i) {
        bool snapshot = false;
        stepCameraPath(*track, 0.0f, snapshot);
        EXPECT_TRUE(snapshot);
        EXPECT_EQ(track->keyIndex, 7);
        EXPECT_EQ(gCameraTour.pathFraction, 0.0f);
    }
    // Away from n - 3 a zero step changes nothing and asks for nothing.
    track->keyIndex = 2;
    gCameraTour.pathFraction = 0.25f;
    bool snapshot = false;
    stepCameraPath(*track, 0.0f, snapshot);
    EXPECT_FALSE(snapshot);
    EXPECT_EQ(gCameraTour.pathFraction, 0.25f);
    EXPECT_EQ(track->keyIndex, 2);
}

// With 1 or 2 keys, n - 3 is negative and no key index can match it, so the track ends without
// asking for a snapshot.
TEST(CameraPath, ShortTracksFinishEveryFrameWithoutLeavingTheirKeys)
{
    for (int keys : {1, 2}) {
        auto track = makeTrack(keys);
        gCameraTour.pathFraction = 0.0f;
        bool snapshot = false;
        stepCameraPath(*track, 1.0f, snapshot);
        EXPECT_TRUE(track->finished) << keys;
        EXPECT_EQ(track->keyIndex, 0);
        EXPECT_FALSE(snapshot);
    }
}

// A scene of `count` cameras of 3 keys each: with a large step every frame finishes one.
struct BagScene {
    std::vector<std::unique_ptr<scene::CameraTrack>> tracks;
    scene::Scene scene;
    explicit BagScene(int count, std::uint32_t seed)
    {
        for (int i = 0; i < count; ++i) {
            tracks.push_back(makeTrack(3));
            scene.cameras.push_back(tracks.back().get());
        }
        core::gRandom.fixedSeed = seed;
        core::seedRandom(0);
        startCameraTour(scene);
        core::gFrameClock.frameStep = 20.0f;
    }
    ~BagScene() { core::gRandom.fixedSeed.reset(); }
    // Cameras in play order: the first one, then one per frame.
    std::vector<int> play(int frames)
    {
        std::vector<int> order{scene.currentCamera};
        for (int i = 0; i < frames; ++i) {
            updateCamera(scene);
            order.push_back(scene.currentCamera);
        }
        return order;
    }
};

// Play order is checked over several seeds, since a single seed could pass by chance. One camera
// repeats for ever, two must alternate, and three must each appear once per cycle.
TEST(CameraBag, OneTwoAndThreeCameras)
{
    for (std::uint32_t seed : {1u, 7u, 12345u, 99999u}) {
        {
            BagScene one(1, seed);
            for (int camera : one.play(5))
                EXPECT_EQ(camera, 0);
            EXPECT_EQ(one.scene.cameraBag.size(), 1u);
        }
        {
            BagScene two(2, seed);
            const auto order = two.play(9);
            for (std::size_t i = 1; i < order.size(); ++i)
                EXPECT_NE(order[i], order[i - 1]) << "seed " << seed;
        }
        {
            BagScene three(3, seed);
            // 59 updates and the first pick make 60 entries, exactly 20 cycles of 3.
            const auto order = three.play(3 * 20 - 1);
            for (std::size_t cycle = 0; cycle < order.size() / 3; ++cycle) {
                std::vector<int> seen(order.begin() + long(cycle * 3), order.begin() + long(cycle * 3 + 3));
                EXPECT_EQ(seen[2], 2) << "camera 2 ends every cycle, seed " << seed;
                EXPECT_NE(seen[0], 2);
                std::sort(seen.begin(), seen.end());
                EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
            }
        }
    }
}

TEST(CameraBag, VisitListStaysBoundedOverALongTour)
{
    // Cleared before BagScene is built, because the total expected below includes its first pick.
    render::gCameraTour.visits.clear();
    render::gCameraTour.visitCount = 0;
    BagScene three(3, 5);
    const auto order = three.play(int(render::kMaxCameraVisits) + 500);
    EXPECT_EQ(render::gCameraTour.visits.size(), render::kMaxCameraVisits);
    // The total keeps counting after the list is full: the first pick plus kMaxCameraVisits + 500
    // updates.
    EXPECT_EQ(render::gCameraTour.visitCount, long(render::kMaxCameraVisits) + 501);
    // The second entry is still the second camera played, so the full list keeps its oldest visits
    // and does not drop them for new ones.
    EXPECT_EQ(render::gCameraTour.visits[1], order[1]);
}

TEST(CameraBag, SeedRepeatsTheTourAndCameraOptionPicksTheFirst)
{
    BagScene a(6, 42), b(6, 42);
    EXPECT_EQ(a.play(30), b.play(30));

    std::vector<std::unique_ptr<scene::CameraTrack>> tracks;
    scene::Scene scene;
    for (int i = 0; i < 4; ++i) {
        tracks.push_back(makeTrack(3));
        scene.cameras.push_back(tracks.back().get());
    }
    startCameraTour(scene, 2);
    EXPECT_EQ(scene.currentCamera, 2);
    EXPECT_EQ(scene.cameraBag, (std::vector<std::int32_t>{0, 1, 3}));
}

TEST(CameraBag, PickClampsOutOfRangeEntries)
{
    // Entries a bag should never hold come out as track 0, below the range as above it.
    struct Case {
        std::vector<std::int32_t> bag;
        std::int32_t picked;
    };
    const Case cases[] = {{{9}, 0}, {{3}, 0}, {{-1}, 0}, {{2}, 2}, {{}, 0}};
    for (const Case& c : cases) {
        std::vector<std::int32_t> bag = c.bag;
        EXPECT_EQ(pickFromCameraBag(bag, 3), c.picked) << (c.bag.empty() ? -99 : c.bag[0]);
        EXPECT_TRUE(bag.empty());
    }
}

TEST(CameraBag, OnlyAChoiceDrawsANumber)
{
    // An empty bag and a bag of one leave the shared generator where it was.
    core::seedRandom(7);
    std::vector<std::int32_t> empty, one{1};
    pickFromCameraBag(empty, 3);
    pickFromCameraBag(one, 3);
    EXPECT_EQ(core::gRandom.state, 7u);
    // Seed 7 draws 61 first: entry 61 mod 3 = 1 of the four, and the rest keep their order.
    std::vector<std::int32_t> four{0, 1, 2, 3};
    EXPECT_EQ(pickFromCameraBag(four, 4), 1);
    EXPECT_EQ(four, (std::vector<std::int32_t>{0, 2, 3}));
}

TEST(CameraBag, StartTakesTheFirstTrackOutOfAFullBag)
{
    std::vector<std::unique_ptr<scene::CameraTrack>> tracks;
    scene::Scene scene;
    for (int i = 0; i < 4; ++i) {
        tracks.push_back(makeTrack(3));
        scene.cameras.push_back(tracks.back().get());
    }
    core::seedRandom(7);
    startCameraTour(scene);
    EXPECT_EQ(scene.currentCamera, 1);
    EXPECT_EQ(scene.cameraBag, (std::vector<std::int32_t>{0, 2, 3}));
    // A first track out of range is no choice: the pick stands.
    core::seedRandom(7);
    startCameraTour(scene, 4);
    EXPECT_EQ(scene.currentCamera, 1);
    // No tracks: nothing to pick.
    scene.cameras.clear();
    startCameraTour(scene);
    EXPECT_EQ(scene.currentCamera, 0);
    EXPECT_TRUE(scene.cameraBag.empty());
}

TEST(CameraFallback, SceneWithoutUsableTracksShowsAFixedView)
{
    scene::SceneNode room;
    room.isRoom = 1;
    room.boxMin = {-100, -200, 0};
    room.boxMax = {300, 200, 400};
    scene::Scene scene;
    scene.nodes.push_back(&room);
    scene.rooms.push_back(&room);
    core::gFrameClock.frameStep = 1.0f;
    startCameraTour(scene);
    updateCamera(scene);
    const scene::CameraTrack& view = activeCamera(scene);
    EXPECT_FLOAT_EQ(view.position.x, 100.0f);
    EXPECT_FLOAT_EQ(view.position.z, 200.0f);
    EXPECT_GT(view.fov, 0.0f);

    // A track with no keys is passed over, never indexed.
    auto empty = makeTrack(0);
    auto good = makeTrack(5);
    scene.cameras = {empty.get(), good.get()};
    scene.currentCamera = 0;
    scene.cameraBag = {1};
    for (int i = 0; i < 4; ++i)
        updateCamera(scene);
    EXPECT_EQ(scene.currentCamera, 1);
}

TEST(NodeKeys, DelayOfTenHoldsTheFirstKeyForTenIntervals)
{
    scene::SceneNode node;
    node.isKeyAnimated = 1;
    node.keyCount = 5;
    node.keyDelay = 10;
    for (int i = 0; i < 5; ++i) {
        node.keyPositions.push_back(keyPos(i));
        node.keyRotations.push_back(math::Quat{0.0f, 0.0f, 0.0f, 1.0f});
    }
    // A step of 5 moves the node's fraction by 0.25: four frames a key interval, the first key
    // entered in frame 5, so the delay of ten intervals holds the first key to frame 41.
    int held = 0;
    for (int frame = 1; frame <= 45; ++frame) {
        advanceNodeKeys(node, 5.0f);
        if (node.position.x == keyPos(0).x)
            held = frame;
    }
    EXPECT_EQ(held, 41);
    EXPECT_EQ(node.keyDelay, -1);
    // Motion resumes with the segment from key 1, a quarter key a frame.
    EXPECT_FLOAT_EQ(node.position.x, keyPos(2).x);
    // The last segment runs from key n - 2 back to key 0, then the node loops.
    node.keyTime = 0.5f;
    node.keyIndex = 3;
    advanceNodeKeys(node, 0.0f);
    EXPECT_FLOAT_EQ(node.position.x, 0.5f * (keyPos(3).x + keyPos(0).x));
    advanceNodeKeys(node, 15.0f);
    EXPECT_EQ(node.keyIndex, 0);
    EXPECT_FLOAT_EQ(node.keyTime, 0.25f);
}

TEST(NodeKeys, LargeStepsKeepTheRemainderAndCrossSeveralKeys)
{
    scene::SceneNode node;
    node.keyCount = 12;
    for (int i = 0; i < 12; ++i) {
        node.keyPositions.push_back(keyPos(i));
        node.keyRotations.push_back(math::Quat{0.0f, 0.0f, 0.0f, 1.0f});
    }
    // 2.5 keys a frame: keys 0, 2.5, 5, 7.5, then past key 10 the segment back to key 0.
    for (const float want : {2.5f, 5.0f, 7.5f}) {
        advanceNodeKeys(node, 50.0f);
        EXPECT_FLOAT_EQ(float(node.keyIndex) + node.keyTime, want);
    }
    advanceNodeKeys(node, 50.0f);
    EXPECT_FLOAT_EQ(float(node.keyIndex) + node.keyTime, 10.0f);
    advanceNodeKeys(node, 50.0f);
    EXPECT_EQ(node.keyIndex, 1);
    EXPECT_FLOAT_EQ(node.keyTime, 0.5f);
    // A step no clock gives (infinite) does not hang the loop.
    advanceNodeKeys(node, std::numeric_limits<float>::infinity());
    EXPECT_LE(node.keyIndex, 10);
}

TEST(NodeKeys, SmallStepAdvancesTheFraction)
{
    scene::SceneNode node;
    node.keyCount = 3;
    node.keyPositions = {keyPos(0), keyPos(1), keyPos(2)};
    node.keyRotations.assign(3, math::Quat{0.0f, 0.0f, 0.0f, 1.0f});
    advanceNodeKeys(node, 2.0f);
    EXPECT_FLOAT_EQ(node.keyTime, 0.1f);
    // A step of 2 adds 0.1 to the fraction. The second call places the node with the 0.1 left by
    // the first, so x = 0.1 * 10 = 1; stepping before placing would give 2.
    advanceNodeKeys(node, 2.0f);
    EXPECT_FLOAT_EQ(node.position.x, 0.1f * keyPos(1).x);
}

}  // namespace
}  // namespace velmora::render

namespace velmora::render {
namespace {

TEST(CameraTour, EveryTrackOncePerCycleAtStep3)
{
    // Thirteen tracks of 40 keys: at a step of 3 each lasts about 170 frames.
    std::vector<std::unique_ptr<scene::CameraTrack>> tracks;
    scene::Scene scene;
    for (int i = 0; i < 13; ++i) {
        tracks.push_back(makeTrack(40));
        scene.cameras.push_back(tracks.back().get());
    }
    core::gRandom.fixedSeed = 2024;
    core::seedRandom(0);
    startCameraTour(scene);
    core::gFrameClock.frameStep = 3.0f;
    std::vector<int> order{scene.currentCamera};
    int snapshotsOfTrack = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        const int before = scene.currentCamera;
        gScreenEffects.snapshotRequested = false;
        updateCamera(scene);
        if (gScreenEffects.snapshotRequested) {
            ++snapshotsOfTrack;
            // The cut picture is asked for at key n - 3, while the track still plays.
            EXPECT_EQ(scene.currentCamera, before) << "frame " << frame;
            EXPECT_EQ(scene.cameras[std::size_t(before)]->keyIndex, 37) << "frame " << frame;
        }
        // Consecutive tracks always differ, so every switch shows as a change.
        if (scene.currentCamera == before)
            continue;
        order.push_back(scene.currentCamera);
        // The track that ended asked for one snapshot and went back to its first key; the next
        // one plays from its first key.
        ASSERT_EQ(snapshotsOfTrack, 1) << "frame " << frame;
        snapshotsOfTrack = 0;
        EXPECT_EQ(scene.cameras[std::size_t(before)]->keyIndex, 0);
        const scene::CameraTrack& next = *scene.cameras[std::size_t(scene.currentCamera)];
        EXPECT_EQ(next.keyIndex, 0) << "frame " << frame;
        EXPECT_FALSE(next.finished);
        EXPECT_FLOAT_EQ(next.position.x, keyPos(0).x);
        EXPECT_FLOAT_EQ(next.fov, 0.8f * kFovScale);
    }
    core::gRandom.fixedSeed.reset();
    ASSERT_GE(order.size(), 26u);
    for (std::size_t cycle = 0; cycle + 13 <= order.size(); cycle += 13) {
        std::vector<int> seen(order.begin() + long(cycle), order.begin() + long(cycle + 13));
        EXPECT_EQ(seen.back(), 12);
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(seen[std::size_t(i)], i) << "cycle " << cycle / 13;
    }
}

TEST(CameraAspect, FollowsTheDrawableAndKeeps4By3Exactly)
{
    // want is the base aspect times the drawable's ratio over 4:3. For 1280x720 that is (16/9) /
    // (4/3) = 1.3333, and for the upright 720x1280 it is 0.5625 / (4/3) = 0.421875.
    struct Case {
        int width, height;
        double want;
    };
    auto& graphics = platform::gGraphics;
    const platform::ClientRect before = graphics.clientRect;
    for (const Case& c : {Case{1024, 768, double(kCameraAspect)}, Case{800, 600, double(kCameraAspect)},
                          Case{1600, 1200, double(kCameraAspect)}, Case{1280, 720, kCameraAspect * 1.3333333333333333},
                          Case{2560, 720, kCameraAspect * 2.6666666666666665}, Case{720, 1280, kCameraAspect * 0.421875}}) {
        graphics.clientRect = {0, 0, c.width, c.height};
        // Compared in whole numbers, so 4:3 sizes are recognised without rounding: 1600 * 3 = 1200
        // * 4. Those must return the base aspect bit for bit, while the others may differ by 1e-9.
        if (c.width * 3 == c.height * 4)
            EXPECT_EQ(screenAspect(kCameraAspect), c.want) << c.width << "x" << c.height;
        else
            EXPECT_NEAR(screenAspect(kCameraAspect), c.want, 1e-9) << c.width << "x" << c.height;
    }
    // The rectangle is global, so the size found at the start is put back for other tests.
    graphics.clientRect = before;
}

}  // namespace
}  // namespace velmora::render
