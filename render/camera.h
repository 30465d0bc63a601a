// The touring camera: playback of the recorded camera paths, the switch between
// paths through the shuffle bag, the OpenGL view, and key playback of scene nodes.
// Depends on the scene data model (scene/scene.h) and the math of math/.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "math/vec3.h"
#include "scene/scene.h"

namespace velmora::render {

// Per-frame speeds, in units of frame step.
constexpr float kCameraKeySpeed = 0.075f;
constexpr float kNodeKeySpeed = 0.05f;
// Stored radians to half the angle in degrees (90 / 3.1415), as a 32-bit float.
constexpr float kFovScale = 28.648735f;
constexpr float kCameraAspect = 1.33f;
constexpr float kNearPlane = 0.5f;
constexpr float kFarPlane = 16000.0f;

inline constexpr std::size_t kMaxCameraVisits = 1000;

// The tour's state across frames.
struct CameraTour {
    float pathFraction = 0.0f;         // of the current segment; one value for all cameras
    std::vector<std::int32_t> visits;  // the tracks in the order shown, the first kMaxCameraVisits
    long visitCount = 0;               // how many tracks were shown (for --benchmark)
};
extern CameraTour gCameraTour;

void recordCameraVisit(std::int32_t track);

// The tour as a run starts it: the bag of every track, the first track taken out of it, then
// firstTrack (--camera N) in its place when it names a track (the pick goes back into the bag).
// The shared generator is seeded before.
void startCameraTour(scene::Scene& scene, std::optional<int> firstTrack = std::nullopt);

// Takes one camera index out of the bag: entry 0 when one entry is left, else entry
// nextRandom() mod (m - 1), so the last entry is never picked while others remain. The order of
// the rest is kept; an entry outside 0 ... cameraCount - 1 (negative or too large) becomes 0. An
// empty bag gives 0. Only a bag of two or more entries draws a number.
std::int32_t pickFromCameraBag(std::vector<std::int32_t>& bag, std::size_t cameraCount);

// One path step of a camera: interpolation, fraction advance, snapshot check at
// key n - 3 and the finish at key n - 2, then the view vectors. Sets
// snapshotRequested when the camera asks for a cut picture.
void stepCameraPath(scene::CameraTrack& track, float frameStep, bool& snapshotRequested);

// Advances the current camera and switches to the next one when it has finished.
void updateCamera(scene::Scene& scene);

// The camera whose view is drawn: the current track, or a fixed view of the scene
// when the scene has no usable track.
const scene::CameraTrack& activeCamera(const scene::Scene& scene);

// An aspect the projections were made with for a 4:3 screen, scaled to the drawable's own
// width / height; a 4:3 screen keeps the value exactly.
double screenAspect(double aspectAt4by3);

// Projection, model-view and view frustum from the camera.
void applyCamera(const scene::CameraTrack& track);

// One frame of a key-animated node.
void advanceNodeKeys(scene::SceneNode& node, float frameStep);

}  // namespace velmora::render
