// The frame of a run with a scene: each pass called in its order, the values one pass hands the
// next passed along here.
#include "app/frame.h"

#include <algorithm>
#include <span>

#include "app/main_loop.h"
#include "core/frame_clock.h"
#include "effects/particle_system.h"
#include "overlay/overlay.h"
#include "platform/graphics_context.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/screen_effects.h"
#include "scene/scene.h"

namespace velmora::app {

namespace {

// One burst per layer of each effect whose emitter a pass found in view, from the camera's place.
void spawnEffects(std::span<const render::EmitterInView> emitters, const scene::Scene& scene)
{
    if (emitters.empty())
        return;
    effects::gParticles.cameraPosition = render::activeCamera(scene).position;
    for (const render::EmitterInView& emitter : emitters)
        effects::spawnEffect(effects::gParticles, emitter.effectName, emitter.position, emitter.rotation);
}

}  // namespace

void drawSceneFrame()
{
    scene::Scene& scene = scene::gScene;
    const core::FrameClock& clock = core::gFrameClock;
    // Camera cut: the picture of the last view for the cross-fade, with its particles above 20
    // frames per second.
    if (render::gScreenEffects.snapshotRequested) {
        spawnEffects(render::drawSnapshotNodes(scene), scene);
        if (clock.framesPerSecond > 20.0f)
            effects::drawParticles(effects::gParticles);
        render::captureSnapshot();
    }
    // The scene pass, then the effects of the emitters it found in view.
    spawnEffects(render::drawScenePass(scene), scene);
    // Particles: advance, then draw.
    effects::updateParticles(effects::gParticles, clock.frameStep);
    effects::drawParticles(effects::gParticles);
    // Screen-space passes: the cross-fade quad, then the overlay (screen quads, fps, clock); the
    // texts fade in with the picture under the black cover of the start.
    render::queueCrossfadeQuad();
    // In a window drawn at a reduced resolution the text stays sharp: it is drawn after the
    // scene is scaled up.
    platform::drawAtSurfaceSize();
    overlay::drawOverlay(std::clamp(1.0f - gMainLoop.fadeInAlpha, 0.0f, 1.0f));
    render::presentFrame();
}

}  // namespace velmora::app
