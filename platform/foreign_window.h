// Drawing into a window that a screensaver daemon or locker owns (-root, -window-id,
// XSCREENSAVER_WINDOW): a GLX context on the window's own visual, its size followed, nothing of
// the window or the display changed.
#pragma once

#include <cstdint>

namespace velmora::platform {

// Opens the X display and finds the window (the root window when id is 0). False when there is
// no display or no such window.
bool openForeignWindow(std::uint64_t id);

// The X id of the window drawn into (the virtual root for -root); 0 when none is open.
std::uint64_t foreignWindowId();

// The window's current size.
void foreignWindowSize(int& width, int& height);

// A GLX context on the window's visual, made current. pixelFormat is false when the visual
// offers no OpenGL; both false on failure.
struct ForeignContextResult {
    bool pixelFormat = false;
    void* context = nullptr;  // GLXContext
};
ForeignContextResult createForeignContext();

// Handles the window's pending events: size changes (width/height updated, true returned when
// the size changed). gone is set when the window was destroyed.
bool pollForeignWindow(int& width, int& height, bool& gone);

void swapForeignWindow();

// GL entry points of the foreign window's GLX context.
void* foreignProcAddress(const char* name);

// Context and display connection; the window itself stays.
void closeForeignWindow();

}  // namespace velmora::platform
