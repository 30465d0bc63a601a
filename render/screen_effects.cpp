#include "render/screen_effects.h"

#include "platform/gl_api.h"

#include "core/frame_clock.h"
#include "platform/graphics_context.h"
#include "render/frame_passes.h"
#include "render/frame_hooks.h"
#include "render/screen_quad.h"

namespace velmora::render {

ScreenEffects gScreenEffects;

void takeSnapshot(scene::Scene& scene)
{
    auto& graphics = platform::gGraphics;
    const int screenWidth = graphics.clientRect.right, screenHeight = graphics.clientRect.bottom;
    // At the screen's own size (followed after every resize) or in the fixed square; either way
    // drawn back over the whole screen, where it matches the live picture.
    const int width = graphics.snapshotFullSize ? screenWidth : graphics.snapshotSize;
    const int height = graphics.snapshotFullSize ? screenHeight : graphics.snapshotSize;
    gScreenEffects.snapshotRequested = false;
    glViewport(0, 0, width, height);
    drawVisibleNodes(scene);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    if (core::gFrameClock.framesPerSecond > 20.0f && gFrameHooks.drawParticles)
        gFrameHooks.drawParticles();
    gScreenEffects.crossfadeAlpha = 1.2f;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, graphics.snapshotTexture);
    if (width == graphics.snapshotWidth && height == graphics.snapshotHeight) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    } else {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
        graphics.snapshotWidth = width;
        graphics.snapshotHeight = height;
    }
    glViewport(0, 0, screenWidth, screenHeight);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void queueCrossfadeQuad()
{
    // At alpha 0 or below the quad leaves the picture as it is; skipping it saves a full-screen
    // blend, which costs a software rasteriser a millisecond or more.
    if (gScreenEffects.crossfadeAlpha <= 0.0f)
        return;
    queueScreenQuad(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, gScreenEffects.crossfadeAlpha,
                    platform::gGraphics.snapshotTexture, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void installScreenEffectHooks()
{
    gFrameHooks.takeSnapshot = takeSnapshot;
    gFrameHooks.queueCrossfadeQuad = queueCrossfadeQuad;
}

}  // namespace velmora::render
