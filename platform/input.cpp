// Pointer state and quit signals.
#include "platform/input.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <unistd.h>
#include <initializer_list>

#include "platform/display_info.h"
#include "platform/other_screens.h"

namespace velmora::platform {

namespace {

// Answers pointer queries from one of two sources: SDL's global mouse state, or the position and
// left-button state that trackPointerEvent last copied from events. usesEventPointer chooses on
// each query, so the event-fed values are only as fresh as the events handed in. Separately,
// SIGTERM and SIGINT set a flag that stays set until clearQuitSignal.
CursorPosition gEventCursor;
bool gEventLeftDown = false;
volatile std::sig_atomic_t gQuitSignal = 0;

// Headless there is no pointer of the system; in a daemon's window SDL's video is not started
// and the pointer is the daemon's.
bool usesEventPointer()
{
    return gDisplayChoice.headless || SDL_WasInit(SDL_INIT_VIDEO) == 0;
}

// The release that follows must not hold the end back: should a display call never return, the
// alarm's default action ends the process some seconds after the first signal. The limit is far
// above a slow but sound release: on starved cores with a cold shader cache, destroying the GL
// context waits for the driver's low-priority cache writer, seen to take over ten seconds.
constexpr unsigned kReleaseLimitSeconds = 25;

extern "C" void onQuitSignal(int)
{
    if (gQuitSignal == 0)
        ::alarm(kReleaseLimitSeconds);
    gQuitSignal = 1;
}

}  // namespace

CursorPosition readCursorPosition()
{
    if (usesEventPointer())
        return gEventCursor;
    CursorPosition position;
    if (!pointerOnOtherScreen(position.x, position.y))
        SDL_GetGlobalMouseState(&position.x, &position.y);
    return position;
}

bool leftButtonDown()
{
    if (usesEventPointer())
        return gEventLeftDown;
    return (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0 || leftButtonOnOtherScreen();
}

void trackPointerEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        gEventCursor = {event.motion.x, event.motion.y};
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            gEventLeftDown = event.type == SDL_MOUSEBUTTONDOWN;
        gEventCursor = {event.button.x, event.button.y};
        break;
    default:
        break;
    }
}

void resetPointer()
{
    gEventLeftDown = false;
}

void installQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A hang-up (the terminal or the session went away) and a quit from the keyboard end the
    // run like a termination: the display mode and the gamma ramps still go back.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

bool quitSignalled()
{
    return gQuitSignal != 0;
}

}  // namespace velmora::platform
