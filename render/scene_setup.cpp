// Scene loading for the run: the loader's hooks filled with the renderer's parts.
#include "render/scene_setup.h"

#include "render/camera.h"
#include "render/camera_random.h"
#include "render/visibility.h"

#include "core/front_end.h"
#include "platform/clock.h"
#include "scene/animated_model.h"

#include <algorithm>

namespace velmora::render {

// Connects scene loading to the renderer through lambdas that capture nothing, so the hooks can be
// kept and called after this function returns. The seed hook returns the number it seeded the
// camera generator with, and the random hook draws from that generator, so seed has to run first.
// applyFirstCameraOption works on the current camera and bag a scene already holds, so it must
// follow the loader's pick.
void installSceneHooks(scene::SceneLoadHooks& hooks)
{
    hooks.uploadVertexStore = [](scene::Scene& scene) { uploadVertexStore(scene); };
    hooks.startCamera = [](scene::CameraTrack& track, const math::Vec3& position) { startCamera(track, position); };
    hooks.loadAnimatedModel = [](const std::string& modelName, const math::Quat& rotation) {
        auto model = std::make_shared<scene::AnimatedModel>();
        model->setOrientation(rotation);
        model->load(modelName);
        model->startPlayback();
        return model;
    };
    hooks.seed = [] {
        const std::uint32_t seed = core::gFrontEnd.seed ? *core::gFrontEnd.seed : platform::readMillisecondClock();
        seedCameraRandom(seed);
        return seed;
    };
    hooks.random = [] { return cameraRandom(); };
}

void applyFirstCameraOption(scene::Scene& scene)
{
    const auto first = core::gFrontEnd.camera;
    // Without the option, or with N negative or past the last track, the loader's pick stands.
    if (!first || *first < 0 || std::size_t(*first) >= scene.cameras.size())
        return;
    // The loader's pick goes back into the bag in its place; track N comes out.
    if (scene.currentCamera != *first) {
        // With pick 1, bag {0, 2, 3} and N = 2, the insert gives {0, 1, 2, 3} and the erase leaves
        // {0, 1, 3}. upper_bound needs the bag sorted.
        auto& bag = scene.cameraBag;
        if (scene.currentCamera >= 0 && std::size_t(scene.currentCamera) < scene.cameras.size() &&
            std::find(bag.begin(), bag.end(), scene.currentCamera) == bag.end())
            bag.insert(std::upper_bound(bag.begin(), bag.end(), scene.currentCamera), scene.currentCamera);
        std::erase(bag, *first);
        scene.currentCamera = *first;
    }
    gCameraTour.pathFraction = 0.0f;
}

}  // namespace velmora::render
