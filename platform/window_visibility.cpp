// Map state and visibility of a window from StructureNotify and VisibilityChange events.
#include "platform/window_visibility.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora::platform {

namespace {

Display* gDisplay = nullptr;
Window gWindow = 0;
bool gMapped = true;
bool gObscured = false;

// The part of `window` on screen that windows stacked above it leave uncovered, in root
// coordinates, walking up to the root: at each level the parent clips, and the viewable
// InputOutput siblings above cover (their outer rectangles, borders included; shapes are not
// looked at, so a shaped window counts by its box).
bool fullyCovered(Display* display, Window window)
{
    XWindowAttributes own{};
    if (!XGetWindowAttributes(display, window, &own))
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, own.root, 0, 0, &rootX, &rootY, &child);
    Region visible = XCreateRegion();
    XRectangle box{static_cast<short>(rootX), static_cast<short>(rootY), static_cast<unsigned short>(own.width),
                   static_cast<unsigned short>(own.height)};
    XUnionRectWithRegion(&box, visible, visible);

    Window current = window;
    while (current != own.root && !XEmptyRegion(visible)) {
        // The parent first, then the parent's children: current and its siblings.
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        children = nullptr;
        Window grandparent = 0;
        if (!parent || !XQueryTree(display, parent, &rootReturn, &grandparent, &children, &count))
            break;
        XWindowAttributes parentAttributes{};
        int parentX = 0, parentY = 0;
        if (!XGetWindowAttributes(display, parent, &parentAttributes)) {
            if (children)
                XFree(children);
            break;
        }
        XTranslateCoordinates(display, parent, own.root, 0, 0, &parentX, &parentY, &child);
        // The parent's inside clips what can show of its children.
        Region clip = XCreateRegion();
        XRectangle inside{static_cast<short>(parentX), static_cast<short>(parentY),
                          static_cast<unsigned short>(parentAttributes.width),
                          static_cast<unsigned short>(parentAttributes.height)};
        XUnionRectWithRegion(&inside, clip, clip);
        XIntersectRegion(visible, clip, visible);
        XDestroyRegion(clip);
        // Children come bottom to top: those after `current` lie above it.
        bool above = false;
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == current) {
                above = true;
                continue;
            }
            XWindowAttributes sibling{};
            if (!above || !XGetWindowAttributes(display, children[i], &sibling) ||
                sibling.map_state != IsViewable || sibling.c_class != InputOutput)
                continue;
            Region cover = XCreateRegion();
            XRectangle outer{static_cast<short>(parentX + sibling.x), static_cast<short>(parentY + sibling.y),
                             static_cast<unsigned short>(sibling.width + 2 * sibling.border_width),
                             static_cast<unsigned short>(sibling.height + 2 * sibling.border_width)};
            XUnionRectWithRegion(&outer, cover, cover);
            XSubtractRegion(visible, cover, visible);
            XDestroyRegion(cover);
        }
        if (children)
            XFree(children);
        current = parent;
    }
    const bool covered = XEmptyRegion(visible);
    XDestroyRegion(visible);
    return covered;
}

}  // namespace

void watchWindowVisibility(std::uint64_t xid)
{
    stopWatchingWindowVisibility();
    if (xid == 0 || !(gDisplay = XOpenDisplay(nullptr)))
        return;
    gWindow = static_cast<Window>(xid);
    // Events first, then the state: a change after the question arrives as an event.
    XSelectInput(gDisplay, gWindow, StructureNotifyMask | VisibilityChangeMask);
    XSync(gDisplay, False);
    XWindowAttributes attributes{};
    // A window that is gone already is the run's own business; it is then simply not watched.
    if (!XGetWindowAttributes(gDisplay, gWindow, &attributes)) {
        stopWatchingWindowVisibility();
        return;
    }
    gMapped = attributes.map_state != IsUnmapped;
    // VisibilityNotify reports changes only, so the state at start is worked out from the
    // window tree. Events queued up to here tell of states before that answer.
    gObscured = attributes.map_state == IsUnviewable || fullyCovered(gDisplay, gWindow);
    XSync(gDisplay, False);
    XEvent stale;
    while (XCheckWindowEvent(gDisplay, gWindow, VisibilityChangeMask, &stale)) {
    }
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
