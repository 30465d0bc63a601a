// The renderer's parts of scene loading: the vertex-buffer upload, the camera start,
// the camera order's generator, animated models; and the --camera choice of the first track.
#pragma once

#include "scene/scene.h"

namespace velmora::render {

// Fills the scene loader's render hooks (the caller sets the capability flags and queries).
void installSceneHooks(scene::SceneLoadHooks& hooks);

// --camera N: track N becomes the first camera and leaves the bag. Nothing without the option.
void applyFirstCameraOption(scene::Scene& scene);

}  // namespace velmora::render
