// The loading screen: the loading picture kept 4:3 in the middle and the four corner logos,
// drawn once and shown.
#include "overlay/loading_screen.h"

#include "platform/gl_api.h"

#include "overlay/overlay.h"
#include "platform/graphics_context.h"
#include "textures/texture_manager.h"

namespace velmora::overlay {

std::array<LoadingImage, 5> loadingScreenLayout(float width, float height)
{
    float hw = 256.0f / width;
    float hh = 128.0f / height;
    // The picture is laid out for a 4:3 screen; on any other shape it keeps its square in the
    // middle of the largest 4:3 area (pillarbox on wider screens, letterbox on taller ones).
    float pictureHalfWidth = 0.5f, pictureHalfHeight = -2.0f / 3.0f;
    if (width * 3.0f > height * 4.0f)
        pictureHalfWidth = 0.5f * (height * 4.0f / 3.0f) / width;
    else if (width * 3.0f < height * 4.0f)
        pictureHalfHeight = -2.0f / 3.0f * (width * 3.0f / 4.0f) / height;
    return {{
        {"Notification/loading.jpg", 156, 0.0f, 0.0f, pictureHalfWidth, pictureHalfHeight},
        {"Logo/4loader_ld.tga", 159, hw - 1.0f, hh - 1.0f, hw, hh},
        {"Logo/4loader_lu.tga", 161, hw - 1.0f, 1.0f - hh, hw, hh},
        {"Logo/4loader_rd.tga", 158, 1.0f - hw, hh - 1.0f, hw, hh},
        {"Logo/4loader_ru.tga", 160, 1.0f - hw, 1.0f - hh, hw, hh},
    }};
}

void drawLoadingScreen()
{
    // The pictures are laid out by their real size in pixels: at the surface's own size.
    platform::drawAtSurfaceSize();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginOverlay2D();

    const auto& graphics = platform::gGraphics;
    const int width = graphics.reducedResolution ? graphics.surfaceWidth : graphics.clientRect.right;
    const int height = graphics.reducedResolution ? graphics.surfaceHeight : graphics.clientRect.bottom;
    for (const LoadingImage& image : loadingScreenLayout(static_cast<float>(width), static_cast<float>(height))) {
        std::uint32_t texture = textures::gTextureManager.getTexture(std::string(image.name), image.resourceId);
        drawTexturedQuad(image.x, image.y, image.halfWidth, image.halfHeight, texture);
    }

    endOverlay2D();
    platform::swapBuffers();
}

}  // namespace velmora::overlay
