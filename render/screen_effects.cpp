// Camera-cut cross-fade: the snapshot of the last view copied into a texture, and the quad that
// dissolves it over the next frames.
#include "render/screen_effects.h"

#include "platform/gl_api.h"

#include "platform/graphics_context.h"
#include "render/frame_passes.h"
#include "render/screen_quad.h"

namespace velmora::render {

ScreenEffects gScreenEffects;

namespace {

// The snapshot's size: the screen's own (followed after every resize) or the fixed square; either
// way drawn back over the whole screen, where it matches the live picture.
void snapshotSize(int& width, int& height)
{
    const auto& graphics = platform::gGraphics;
    width = graphics.snapshotFullSize ? graphics.clientRect.right : graphics.snapshotSize;
    height = graphics.snapshotFullSize ? graphics.clientRect.bottom : graphics.snapshotSize;
}

}  // namespace

std::span<const EmitterInView> drawSnapshotNodes(scene::Scene& scene)
{
    int width = 0, height = 0;
    snapshotSize(width, height);
    gScreenEffects.snapshotRequested = false;
    glViewport(0, 0, width, height);
    clearEmittersInView();
    drawVisibleNodes(scene);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    return emittersInView();
}

void captureSnapshot()
{
    auto& graphics = platform::gGraphics;
    const int screenWidth = graphics.clientRect.right, screenHeight = graphics.clientRect.bottom;
    int width = 0, height = 0;
    snapshotSize(width, height);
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

}  // namespace velmora::render
