// The overlay pass, drawn with identity matrices in normalised device coordinates.
#include "overlay/overlay.h"

#include "platform/gl_api.h"

#include <cstdio>

#include <sstream>

#include "core/frame_clock.h"
#include "overlay/clock_overlay.h"
#include "overlay/glyph_text.h"
#include "render/screen_quad.h"
#include "settings/settings.h"

namespace velmora::overlay {

// Pushes one projection and one modelview matrix, so each call needs exactly one endOverlay2D to
// keep the stacks level.
void beginOverlay2D()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Sets fixed values instead of restoring what was on before; lighting stays off and texturing on.
// Modelview is popped last and so remains the current matrix mode.
void endOverlay2D()
{
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Does not enable blending itself: alpha shows only if the caller has, as beginOverlay2D does.
void drawTexturedQuad(float cx, float cy, float halfWidth, float halfHeight, std::uint32_t texture, float alpha)
{
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // A negative half-height reverses the winding, which culling could drop.
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);

    // With cy 0 and halfHeight -2/3 the rectangle runs from y 2/3 to -2/3, so the image is
    // flipped.
    render::drawTexturedRect(cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_CULL_FACE);
}

std::string frameRateText(float framesPerSecond)
{
    // The stream's default formatting (%g, six digits), without a stream per frame.
    char text[32];
    // 56.0 gives "56" and 59.94 gives "59.94"; %g output of a float fits easily in 32 characters.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(framesPerSecond));
    return text;
}

void drawOverlay(float textAlpha)
{
    beginOverlay2D();
    render::drawScreenQuads();

    // Set again so that the texts don't depend on the state the screen quads leave.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (textAlpha <= 0.0f) {
        // The screen quads are already drawn; only the texts are skipped, and the matrices must
        // still be popped.
        endOverlay2D();
        return;
    }
    if (settings::gSettings.showFps)
        drawGlyphText(kFrameRateX, kFrameRateY, frameRateText(core::gFrameClock.framesPerSecond), textAlpha);
    if (settings::gSettings.showTime)
        drawClock(textAlpha);
    endOverlay2D();
}

}  // namespace velmora::overlay
