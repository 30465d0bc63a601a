// The run's display choice; size of the primary screen, for the desktop entry of the video modes;
// whether a display exists.
#pragma once

namespace velmora::platform {

// How the run meets the display, as the command line chose it; the entry sets it before the
// video starts.
struct DisplayChoice {
    bool headless = false;        // --headless: the offscreen driver, no desktop, boxes to stderr
    bool ordinaryWindow = false;  // --window: a bordered window the window manager places
    bool daemonWindow = false;    // a daemon's or a locker's window (-root, -window-id)
};
extern DisplayChoice gDisplayChoice;

struct DisplaySize {
    int width = 0;
    int height = 0;
};

// Used when there is no display to ask (headless runs, no X or Wayland server).
constexpr DisplaySize kFallbackDisplaySize{1024, 768};

// The desktop size of the primary screen from SDL, or kFallbackDisplaySize without a display.
// Leaves SDL's video subsystem as it found it.
DisplaySize primaryDisplaySize();

// Whether the environment names a display server to draw on: DISPLAY for X11 (all that
// windows given by daemons, -root and the preview's parent live on), or WAYLAND_DISPLAY.
bool displayNamed(bool x11Only);

// Says once on standard error that the named display cannot be opened, and that --headless
// renders without one.
void reportDisplayUnavailable();

}  // namespace velmora::platform
