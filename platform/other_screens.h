// Black windows over the X screens the run's window is not on (:N.1 and further screens of one
// display, which SDL does not see): the cursor hidden on them, their pointer and keys handed to
// the run's input.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace velmora::platform {

// Covers every screen of the window's X display but its own; nothing for a display of one
// screen or a window that is not X11's. Returns the number of screens covered.
int coverOtherScreens(SDL_Window* window);

// The pointer's position when it is on a covered screen, offset by the screen so that a move
// from one screen to another is a move; false when it is on the run's own screen or nothing is
// covered. Keys pressed on the covered screens go into SDL's event queue.
bool pointerOnOtherScreen(std::int32_t& x, std::int32_t& y);

// The left button is held on a covered screen, or was pressed there since the last call.
bool leftButtonOnOtherScreen();

// Takes the black windows away.
void uncoverOtherScreens();

}  // namespace velmora::platform
