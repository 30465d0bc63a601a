// Camera playback and switching, view application, node key playback.
#include "render/camera.h"

#include "render/frame_passes.h"
#include "render/screen_effects.h"
#include "render/view_frustum.h"

#include "core/frame_clock.h"
#include "core/random.h"
#include "math/quat.h"
#include "platform/clock.h"
#include "platform/graphics_context.h"

#include "platform/gl_api.h"

#include <algorithm>

namespace velmora::render {

// Plays recorded camera paths, turns the current view into OpenGL matrices and animates keyed
// scene nodes. Each frame updateCamera moves the current track one step through stepCameraPath;
// when the track finishes, startNextTrack takes another index from the scene's bag. activeCamera
// then picks that track or the fixed fallback view, and applyCamera loads it. All tracks share the
// one pathFraction kept here, so a switch has to zero it, whereas each node carries its own
// fraction.
CameraTour gCameraTour;

void recordCameraVisit(std::int32_t track)
{
    // One reservation up front keeps later visits from reallocating; past the limit only
    // visitCount goes on growing.
    if (gCameraTour.visits.capacity() < kMaxCameraVisits)
        gCameraTour.visits.reserve(kMaxCameraVisits);
    if (gCameraTour.visits.size() < kMaxCameraVisits)
        gCameraTour.visits.push_back(track);
    ++gCameraTour.visitCount;
}

float frameStep()
{
    return core::gFrameClock.frameStep;
}

bool& snapshotRequestFlag()
{
    return gScreenEffects.snapshotRequested;
}

namespace {

void deriveViewVectors(scene::CameraTrack& track)
{
    track.direction = math::rotate(track.rotation, math::Vec3{0.0f, 0.0f, -1.0f});
    track.up = math::rotate(track.rotation, math::Vec3{0.0f, 1.0f, 0.0f});
}

// Reads element 0 of each key array, so hasKeys must hold first. The path fraction and the
// finished flag are left to the caller.
void resetToFirstKey(scene::CameraTrack& track)
{
    track.keyIndex = 0;
    track.position = track.keyPositions[0];
    track.rotation = track.keyRotations[0];
    track.fov = track.keyFovs[0] * kFovScale;
}

bool hasKeys(const scene::CameraTrack& track)
{
    return track.keyCount > 0 && track.keyPositions.size() >= std::size_t(track.keyCount) &&
           track.keyRotations.size() >= std::size_t(track.keyCount) &&
           track.keyFovs.size() >= std::size_t(track.keyCount);
}

// Fixed view for a scene without a usable camera track: from the centre of the
// rooms' boxes (or of all nodes), looking along +X, Z up.
scene::CameraTrack gFallbackCamera;

void buildFallbackCamera(const scene::Scene& scene)
{
    math::Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    // The first box replaces the zero corners instead of being merged with them, otherwise the
    // origin would always count as part of the scene. An empty pool leaves the view at the origin.
    bool any = false;
    const auto& pool = scene.rooms.empty() ? scene.nodes : scene.rooms;
    for (const scene::SceneNode* node : pool) {
        if (!any) {
            lo = node->boxMin;
            hi = node->boxMax;
            any = true;
            continue;
        }
        lo = {std::min(lo.x, node->boxMin.x), std::min(lo.y, node->boxMin.y), std::min(lo.z, node->boxMin.z)};
        hi = {std::max(hi.x, node->boxMax.x), std::max(hi.y, node->boxMax.y), std::max(hi.z, node->boxMax.z)};
    }
    gFallbackCamera.position = lerp(lo, hi, 0.5f);
    gFallbackCamera.direction = {1.0f, 0.0f, 0.0f};
    gFallbackCamera.up = {0.0f, 0.0f, 1.0f};
    gFallbackCamera.fov = 45.0f;
}

bool currentUsable(const scene::Scene& scene)
{
    return scene.currentCamera >= 0 && std::size_t(scene.currentCamera) < scene.cameras.size() &&
           hasKeys(*scene.cameras[std::size_t(scene.currentCamera)]);
}

void refillBagIfEmpty(scene::Scene& scene)
{
    if (!scene.cameraBag.empty())
        return;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        scene.cameraBag.push_back(std::int32_t(i));
    core::seedRandom(platform::readMillisecondClock());
}

}  // namespace

void startCameraTour(scene::Scene& scene, std::optional<int> firstTrack)
{
    scene.cameraBag.clear();
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        scene.cameraBag.push_back(std::int32_t(i));
    // With no track there is nothing to pick: currentCamera stays 0 and the bag empty.
    scene.currentCamera = pickFromCameraBag(scene.cameraBag, scene.cameras.size());
    gCameraTour.pathFraction = 0.0f;
    if (!firstTrack || *firstTrack < 0 || std::size_t(*firstTrack) >= scene.cameras.size())
        return;
    // The pick goes back into the bag in its place; track N comes out.
    if (scene.currentCamera != *firstTrack) {
        auto& bag = scene.cameraBag;
        if (scene.currentCamera >= 0 && std::size_t(scene.currentCamera) < scene.cameras.size() &&
            std::find(bag.begin(), bag.end(), scene.currentCamera) == bag.end())
            bag.insert(std::upper_bound(bag.begin(), bag.end(), scene.currentCamera), scene.currentCamera);
        std::erase(bag, *firstTrack);
        scene.currentCamera = *firstTrack;
    }
}

std::int32_t pickFromCameraBag(std::vector<std::int32_t>& bag, std::size_t cameraCount)
{
    if (bag.empty())
        return 0;
    const std::size_t m = bag.size();
    const std::size_t r = m == 1 ? 0 : static_cast<std::size_t>(core::nextRandom()) % (m - 1);
    std::int32_t picked = bag[r];
    bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(r));
    if (picked < 0 || static_cast<std::size_t>(picked) >= cameraCount)
        picked = 0;
    return picked;
}

void stepCameraPath(scene::CameraTrack& track, float frameStep, bool& snapshotRequested)
{
    const int n = track.keyCount;
    int k = track.keyIndex;
    if (k < 0 || k > n - 1)
        k = 0;
    float& t = gCameraTour.pathFraction;
    const int next = std::min(k + 1, n - 1);

    track.position = lerp(track.keyPositions[k], track.keyPositions[next], t);
    track.rotation = math::slerp(track.keyRotations[k], track.keyRotations[next], t);
    track.fov = ((1.0f - t) * track.keyFovs[k] + t * track.keyFovs[next]) * kFovScale;

    // The fraction keeps what it ran past a key, so every frame moves as far as its step says;
    // a large step crosses several keys in one frame, and each key entered gets its snapshot check.
    t = t + frameStep * kCameraKeySpeed;
    if (t > 1.0f) {
        while (t > 1.0f && k < n - 2) {
            k = k + 1;
            t = t - 1.0f;
            if (k == n - 3)
                snapshotRequested = true;
        }
    } else if (t == 0.0f) {
        if (k == n - 3)
            snapshotRequested = true;
    }
    track.keyIndex = k;
    if (k >= n - 2) {
        t = 0.0f;
        resetToFirstKey(track);
        track.finished = true;
    }
    deriveViewVectors(track);
}

namespace {

// Takes the next track from the bag, records the visit and, when the track has keys, starts it
// from its first key this frame; false when it has none.
bool startNextTrack(scene::Scene& scene, float step)
{
    // With a single track the loader's first pick leaves the bag empty: fill it before
    // picking instead of reading an entry that is not there.
    refillBagIfEmpty(scene);
    scene.currentCamera = pickFromCameraBag(scene.cameraBag, scene.cameras.size());
    // Refilling as soon as the last entry is taken keeps the bag filled between switches whenever
    // the scene has tracks.
    refillBagIfEmpty(scene);
    recordCameraVisit(scene.currentCamera);
    gCameraTour.pathFraction = 0.0f;
    if (!currentUsable(scene))
        return false;
    scene::CameraTrack& next = *scene.cameras[std::size_t(scene.currentCamera)];
    next.finished = false;
    resetToFirstKey(next);
    // resetToFirstKey leaves direction and up untouched; this step derives them before the new
    // track is drawn.
    stepCameraPath(next, step, snapshotRequestFlag());
    return true;
}

}  // namespace

void updateCamera(scene::Scene& scene)
{
    const float step = frameStep();
    // The starting track was not chosen by startNextTrack, so it is recorded here, once.
    if (gCameraTour.visits.empty())
        recordCameraVisit(scene.currentCamera);
    if (!currentUsable(scene)) {
        // No track to play: show the fixed view and, when tracks exist, move on to
        // the next one in the bag (at most one switch per frame).
        buildFallbackCamera(scene);
        if (!scene.cameras.empty())
            startNextTrack(scene, step);
        return;
    }

    scene::CameraTrack* track = scene.cameras[std::size_t(scene.currentCamera)];
    stepCameraPath(*track, step, snapshotRequestFlag());
    if (!track->finished)
        return;

    track->finished = false;
    // A picked track without keys stays current, so activeCamera shows the fallback and the next
    // frame tries another pick.
    if (!startNextTrack(scene, step))
        buildFallbackCamera(scene);
}

const scene::CameraTrack& activeCamera(const scene::Scene& scene)
{
    if (currentUsable(scene))
        return *scene.cameras[std::size_t(scene.currentCamera)];
    // Covers a call made before updateCamera has built the view; a fov of 0 stands for not built.
    if (gFallbackCamera.fov == 0.0f)
        buildFallbackCamera(scene);
    return gFallbackCamera;
}

double screenAspect(double aspectAt4by3)
{
    // On a 16:9 drawable, 1.33 becomes 1.33 * (1.778 / 1.333), about 1.773.
    return aspectAt4by3 * (platform::drawableAspect() / (4.0 / 3.0));
}

void applyCamera(const scene::CameraTrack& track)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(track.fov, screenAspect(kCameraAspect), kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(track.position.x, track.position.y, track.position.z,
              track.position.x + track.direction.x, track.position.y + track.direction.y,
              track.position.z + track.direction.z, track.up.x, track.up.y, track.up.z);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    refreshViewFrustum();
}

void advanceNodeKeys(scene::SceneNode& node, float frameStep)
{
    const int n = node.keyCount;
    if (n < 1 || node.keyPositions.size() < std::size_t(n) || node.keyRotations.size() < std::size_t(n))
        return;
    int k = node.keyIndex;
    if (k < 0 || k > n - 1)
        k = 0;
    int next = k + 1;
    if (k + 1 >= n - 1)
        next = 0;
    if (node.keyDelay > 0) {
        k = 0;
        next = 0;
    }
    float& t = node.keyTime;
    node.position = lerp(node.keyPositions[k], node.keyPositions[next], t);
    node.orientation = math::slerp(node.keyRotations[k], node.keyRotations[next], t);
    // As for the camera, the fraction keeps its remainder and a large step crosses several keys;
    // past the last segment (back to key 0) the loop goes on from key 0 with the remainder.
    t = t + frameStep * kNodeKeySpeed;
    if (!(t < 1e6f))
        t = 0.0f;
    while (t > 1.0f) {
        t = t - 1.0f;
        k = k + 1;
        node.keyDelay = node.keyDelay - 1;
        if (k > n - 2)
            k = 0;
    }
    if (k > n - 2) {
        k = 0;
        t = 0.0f;
        node.position = node.keyPositions[0];
        node.orientation = node.keyRotations[0];
    }
    node.keyIndex = k;
}

}  // namespace velmora::render
