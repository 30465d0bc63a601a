// Whether the X server DISPLAY names is Xwayland, a Wayland compositor's X11 bridge: its
// outputs, gamma ramps and (rootless) root window are stand-ins that no screen shows.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// True for an output name Xwayland gives its RandR outputs ("XWAYLAND0", ...).
bool isXwaylandOutputName(const std::string& name);

// Opens DISPLAY once and asks it: the XWAYLAND extension, or RandR outputs named as Xwayland
// names them. False without an X display. The answer is kept for the process.
bool runsOnXwayland();

// Xwayland without a window of its own for the root (the usual, rootless, set-up): the root
// window is then never shown. False on other servers and without an X display.
bool xwaylandRootless();

}  // namespace velmora::platform
