// Black windows over the X screens the run's window is not on (:N.1 and further screens of one
// display, which SDL does not see) and over monitors of its own screen that SDL does not list
// (Xinerama heads without RandR outputs): the cursor hidden on them, their pointer, clicks and
// keys handed to the run's input.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace velmora::platform {

// Covers every screen of the window's X display but its own, and the heads of its own that no
// SDL display overlaps; nothing for a window that is not X11's. Returns the number of windows.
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
