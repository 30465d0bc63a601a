// Map state and visibility of a window from StructureNotify and VisibilityChange events.
#include "platform/window_visibility.h"

#include <X11/Xlib.h>

namespace velmora::platform {

namespace {

Display* gDisplay = nullptr;
Window gWindow = 0;
bool gMapped = true;
bool gObscured = false;

}  // namespace

void watchWindowVisibility(std::uint64_t xid)
{
    stopWatchingWindowVisibility();
    if (xid == 0 || !(gDisplay = XOpenDisplay(nullptr)))
        return;
    gWindow = static_cast<Window>(xid);
    XWindowAttributes attributes{};
    // A window that is gone already is the run's own business; it is then simply not watched.
    if (!XGetWindowAttributes(gDisplay, gWindow, &attributes)) {
        stopWatchingWindowVisibility();
        return;
    }
    gMapped = attributes.map_state != IsUnmapped;
    gObscured = false;
    XSelectInput(gDisplay, gWindow, StructureNotifyMask | VisibilityChangeMask);
    XFlush(gDisplay);
}

bool windowVisible()
{
    if (!gDisplay)
        return true;
    while (XPending(gDisplay)) {
        XEvent event;
        XNextEvent(gDisplay, &event);
        if (event.xany.window != gWindow)
            continue;
        if (event.type == MapNotify)
            gMapped = true;
        else if (event.type == UnmapNotify)
            gMapped = false;
        else if (event.type == VisibilityNotify)
            gObscured = event.xvisibility.state == VisibilityFullyObscured;
    }
    return gMapped && !gObscured;
}

void stopWatchingWindowVisibility()
{
    if (gDisplay)
        XCloseDisplay(gDisplay);
    gDisplay = nullptr;
    gWindow = 0;
    gMapped = true;
    gObscured = false;
}

}  // namespace velmora::platform
