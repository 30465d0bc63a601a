// Cover windows on SDL's displays: full screen on the display's own size, drawn black once and
// again when exposed.
#include "platform/display_cover.h"

#include "platform/gl_api.h"
#include <SDL2/SDL.h>

#include <vector>

namespace velmora::platform {

namespace {

// Keeps a black full-screen window on the displays other than the run's. Making covers first
// releases old ones, then registers an SDL event watch, which raises a flag when a cover is
// exposed or changes size. The flag tells the caller that a paint is due. Painting borrows the
// run's GL context for each cover and hands it back to the run's window.
std::vector<SDL_Window*> gCovers;
bool gNeedPaint = false;
bool gWatching = false;

// Exposures arrive while SDL pumps events; the next swap paints.
int watchExposures(void*, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT &&
        (event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
        isCoverWindow(event->window.windowID))
        gNeedPaint = true;
    return 0;
}

}  // namespace

int coverOtherDisplays(const char* title, int runDisplay)
{
    releaseCovers();
    const int displays = SDL_GetNumVideoDisplays();
    // SDL reports failure as a negative count; the loop then makes nothing and the result is 0.
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds{};
        if (i == runDisplay || SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        SDL_Window* cover = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED_DISPLAY(i),
                                             SDL_WINDOWPOS_UNDEFINED_DISPLAY(i), bounds.w, bounds.h,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS |
                                                 SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (cover)
            gCovers.push_back(cover);
    }
    if (!gCovers.empty() && !gWatching) {
        SDL_AddEventWatch(watchExposures, nullptr);
        gWatching = true;
    }
    gNeedPaint = !gCovers.empty();
    return static_cast<int>(gCovers.size());
}

void paintCovers(SDL_Window* runWindow, void* context)
{
    // Cleared before the drawing, so an exposure that arrives during it raises the flag again and
    // is not lost.
    gNeedPaint = false;
    if (gCovers.empty() || !context)
        return;
    for (SDL_Window* cover : gCovers) {
        if (SDL_GL_MakeCurrent(cover, static_cast<SDL_GLContext>(context)) != 0)
            continue;
        int width = 0, height = 0;
        // The viewport is in pixels, which can differ from the window's size on a high-density
        // display.
        SDL_GL_GetDrawableSize(cover, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(cover);
    }
    SDL_GL_MakeCurrent(runWindow, static_cast<SDL_GLContext>(context));
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(runWindow, &width, &height);
    // The viewport belongs to the shared context: without this the run would go on drawing at the
    // last cover's size.
    glViewport(0, 0, width, height);
}

bool coversNeedPaint()
{
    return gNeedPaint;
}

bool isCoverWindow(std::uint32_t windowId)
{
    for (SDL_Window* cover : gCovers)
        if (SDL_GetWindowID(cover) == windowId)
            return true;
    return false;
}

void releaseCovers()
{
    for (SDL_Window* cover : gCovers)
        SDL_DestroyWindow(cover);
    gCovers.clear();
    gNeedPaint = false;
    if (gWatching) {
        SDL_DelEventWatch(watchExposures, nullptr);
        gWatching = false;
    }
}

}  // namespace velmora::platform
