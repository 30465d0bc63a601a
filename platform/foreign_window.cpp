// Foreign X11 windows through GLX directly: SDL would pick a visual of its own for the GL
// context, and a visual other than the window's cannot be made current on it.
#include "platform/foreign_window.h"

#include <GL/glx.h>
#include <cstdio>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/display_info.h"
#include "platform/xwayland.h"

namespace velmora::platform {

namespace {

// Draws with GLX into an X window that another program owns, over an X connection of its own.
// Opening finds the window and records its size, and the context is then made on that window's
// visual. After that the caller polls for size changes or destruction and swaps frames. The
// connection, window, context and size are shared by all these functions, and a null connection
// means that nothing is open. Closing ends the context before the connection it lives on.
Display* gDisplay = nullptr;
Window gWindow = 0;
GLXContext gContext = nullptr;
// Taken from the window's visual when the context is made; it decides how a frame is shown.
bool gDoubleBuffered = true;
bool gXError = false;
int gWidth = 0, gHeight = 0;

// Xlib's default handler ends the process on a protocol error. This one only notes the error, so a
// bad window id becomes a failed open. The flag stays set until the code that tests it clears it
// beforehand.
int onXError(Display*, XErrorEvent*)
{
    gXError = true;
    return 0;
}

// The window "the root window" means: daemons and window managers that cover the screen with
// a window of their own name it in the __SWM_VROOT property of that window.
Window virtualRoot(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The real root is the answer unless a child of it carries the property; the first such child
    // ends the search.
    Window found = root;
    if (XQueryTree(display, root, &rootReturn, &parentReturn, &children, &count)) {
        for (unsigned int i = 0; i < count && found == root; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            // Xlib hands back format 32 items as longs, whatever their size on the wire, so the
            // single item can be read as a Window.
            if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                   &after, &value) == Success &&
                type == XA_WINDOW && format == 32 && items == 1 && value)
                found = *reinterpret_cast<Window*>(value);
            if (value)
                XFree(value);
        }
        if (children)
            XFree(children);
    }
    return found;
}

}  // namespace

bool openForeignWindow(std::uint64_t id)
{
    gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay) {
        reportDisplayUnavailable();
        return false;
    }
    XSetErrorHandler(onXError);
    gXError = false;
    gWindow = id ? static_cast<Window>(id) : virtualRoot(gDisplay);
    // Rootless Xwayland never shows its root window: drawing there would cost the machine a
    // frame rate and show nothing. A daemon's virtual root is a real window and still serves.
    if (id == 0 && gWindow == DefaultRootWindow(gDisplay) && xwaylandRootless()) {
        std::fprintf(stderr,
                     "velmora: -root draws into the X root window, which rootless Xwayland never shows: this is a "
                     "Wayland session, where the idle daemon starts the saver with /s (see the manual page)\n");
        XCloseDisplay(gDisplay);
        gDisplay = nullptr;
        return false;
    }
    XWindowAttributes attributes{};
    const Status known = XGetWindowAttributes(gDisplay, gWindow, &attributes);
    // Waits until the server has answered everything sent so far, so that an error has reached
    // onXError before the flag is read.
    XSync(gDisplay, False);
    if (!known || gXError) {
        XCloseDisplay(gDisplay);
        gDisplay = nullptr;
        return false;
    }
    gWidth = attributes.width;
    gHeight = attributes.height;
    // Size changes and destruction only; the daemon keeps the input.
    XSelectInput(gDisplay, gWindow, StructureNotifyMask);
    // Selecting input is only buffered by Xlib; the flush sends it, so later size changes are
    // reported.
    XFlush(gDisplay);
    return true;
}

std::uint64_t foreignWindowId()
{
    return gDisplay ? static_cast<std::uint64_t>(gWindow) : 0;
}

void foreignWindowSize(int& width, int& height)
{
    width = gWidth;
    height = gHeight;
}

ForeignContextResult createForeignContext()
{
    ForeignContextResult result;
    if (!gDisplay)
        return result;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(gDisplay, gWindow, &attributes))
        return result;
    XVisualInfo wanted{};
    // The lookup goes by the id of the window's own visual, so it can match no other.
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(gDisplay, VisualIDMask, &wanted, &count);
    if (!visual || count < 1)
        return result;
    int useGl = 0, doubleBuffer = 0;
    glXGetConfig(gDisplay, visual, GLX_USE_GL, &useGl);
    glXGetConfig(gDisplay, visual, GLX_DOUBLEBUFFER, &doubleBuffer);
    // Settled by the visual alone: if the context then fails, this stays true and the context
    // stays null, which tells the two cases apart.
    result.pixelFormat = useGl != 0;
    if (result.pixelFormat) {
        gDoubleBuffered = doubleBuffer != 0;
        // An error left from earlier calls must not count against the new context.
        gXError = false;
        gContext = glXCreateContext(gDisplay, visual, nullptr, True);
        if (gContext && glXMakeCurrent(gDisplay, gWindow, gContext) && !gXError) {
            result.context = gContext;
        } else if (gContext) {
            glXDestroyContext(gDisplay, gContext);
            gContext = nullptr;
        }
    }
    XFree(visual);
    return result;
}

bool pollForeignWindow(int& width, int& height, bool& gone)
{
    gone = false;
    bool resized = false;
    if (!gDisplay)
        return false;
    // XNextEvent blocks on an empty queue, so it is called only while events are pending.
    while (XPending(gDisplay)) {
        XEvent event;
        XNextEvent(gDisplay, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == gWindow) {
            // ConfigureNotify also comes when a window merely moves; only a different size counts.
            // After several changes in one poll the last size stands.
            if (event.xconfigure.width != gWidth || event.xconfigure.height != gHeight) {
                gWidth = event.xconfigure.width;
                gHeight = event.xconfigure.height;
                resized = true;
            }
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == gWindow) {
            gone = true;
        }
    }
    width = gWidth;
    height = gHeight;
    return resized;
}

void swapForeignWindow()
{
    if (!gContext)
        return;
    // A single-buffered visual has no back buffer to swap; flushing sends the drawing on its way
    // to the window.
    if (gDoubleBuffered)
        glXSwapBuffers(gDisplay, gWindow);
    else
        glFlush();
}

void* foreignProcAddress(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void closeForeignWindow()
{
    if (!gDisplay)
        return;
    if (gContext) {
        // GLX puts off destroying a context while it is current, so it is let go first.
        glXMakeCurrent(gDisplay, None, nullptr);
        glXDestroyContext(gDisplay, gContext);
        gContext = nullptr;
    }
    XCloseDisplay(gDisplay);
    gDisplay = nullptr;
    gWindow = 0;
}

}  // namespace velmora::platform
