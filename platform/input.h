// Pointer and quit-signal input for the run: the global cursor position, the left button, and
// SIGTERM, SIGINT, SIGHUP and SIGQUIT turned into a flag the loops poll.
#pragma once

#include <cstdint>

union SDL_Event;

namespace velmora::platform {

struct CursorPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The global mouse position. Without a display (headless) there is no pointer of the system,
// so the position and the button are the ones the event queue has reported.
CursorPosition readCursorPosition();

// The left button is held now.
bool leftButtonDown();

// Keeps the headless pointer state in step with the events the loop removes from the queue.
void trackPointerEvent(const SDL_Event& event);

// Forgets the pointer state the events gave (a new run starts with no button held).
void resetPointer();

// SIGTERM, SIGINT, SIGHUP and SIGQUIT set a flag instead of ending the process, so the run can
// release.
void installQuitSignals();
bool quitSignalled();

}  // namespace velmora::platform
