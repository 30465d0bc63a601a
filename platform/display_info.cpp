// The display choice, and the desktop size of the primary screen through SDL's video subsystem.
#include "platform/display_info.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/wayland_session.h"

namespace velmora::platform {

DisplayChoice gDisplayChoice;

DisplaySize primaryDisplaySize()
{
    // The offscreen driver of headless runs has no desktop of its own to report.
    if (gDisplayChoice.headless)
        return kFallbackDisplaySize;
    // Without a display server (and no driver chosen) there is nothing to ask.
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        return kFallbackDisplaySize;
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The driver the run will use; a compositor SDL cannot start on has no size to give.
        if (!sessionVideoDriver().failure.empty() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return kFallbackDisplaySize;
        started = true;
    }
    DisplaySize size = kFallbackDisplaySize;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        size = {mode.w, mode.h};
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return size;
}

bool displayNamed(bool x11Only)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (!x11Only && wayland && *wayland);
}

void reportDisplayUnavailable()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "velmora: cannot open the display%s%s (DISPLAY); use --headless to render without one\n",
                 display ? " " : "", display ? display : "");
}

}  // namespace velmora::platform
