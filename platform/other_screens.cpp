// One override-redirect black window per further X screen, on a connection of our own, with an
// empty cursor.
#include "platform/other_screens.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <vector>

// X11 last: its macros (None, Status) clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace velmora::platform {

namespace {

// A screen's positions are set apart from the others' by this much.
constexpr std::int32_t kScreenOffset = 1 << 16;

struct CoveredScreen {
    int screen = 0;
    Window window = 0;
};

struct OtherScreens {
    Display* display = nullptr;
    Cursor emptyCursor = 0;
    std::vector<CoveredScreen> covered;
    bool leftPressed = false;  // pressed on a covered screen since the last read
} gOther;

Cursor makeEmptyCursor(Display* display, Window root)
{
    static const char bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display, root, bits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
    return cursor;
}

// An X key as the keys the run tells apart: the space bar, Alt and Alt held.
void pushKey(XKeyEvent& key)
{
    const KeySym sym = XLookupKeysym(&key, 0);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    if (sym == XK_space)
        event.key.keysym.sym = SDLK_SPACE;
    else if (sym == XK_Alt_L)
        event.key.keysym.sym = SDLK_LALT;
    else if (sym == XK_Alt_R)
        event.key.keysym.sym = SDLK_RALT;
    else
        event.key.keysym.sym = sym < 0x80 ? static_cast<SDL_Keycode>(sym) : SDLK_UNKNOWN;
    if (key.state & Mod1Mask)
        event.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&event);
}

void readEvents()
{
    while (XPending(gOther.display)) {
        XEvent event;
        XNextEvent(gOther.display, &event);
        if (event.type == KeyPress)
            pushKey(event.xkey);
        else if (event.type == ButtonPress && event.xbutton.button == Button1)
            gOther.leftPressed = true;
    }
}

// True when the pointer is on `screen`: its position on that screen's root and the buttons held.
bool queryPointer(int screen, int& x, int& y, unsigned int& mask)
{
    Window rootReturn = 0, childReturn = 0;
    int windowX = 0, windowY = 0;
    return XQueryPointer(gOther.display, RootWindow(gOther.display, screen), &rootReturn, &childReturn, &x, &y,
                         &windowX, &windowY, &mask);
}

}  // namespace

int coverOtherScreens(SDL_Window* window)
{
    uncoverOtherScreens();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    // The screen SDL draws on is the one of its own connection.
    const int own = DefaultScreen(info.info.x11.display);
    Display* sdlDisplay = info.info.x11.display;
    if (ScreenCount(sdlDisplay) < 2 || !(gOther.display = XOpenDisplay(DisplayString(sdlDisplay))))
        return 0;
    for (int screen = 0; screen < ScreenCount(gOther.display); ++screen) {
        if (screen == own)
            continue;
        const Window root = RootWindow(gOther.display, screen);
        if (!gOther.emptyCursor)
            gOther.emptyCursor = makeEmptyCursor(gOther.display, root);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(gOther.display, screen);
        attributes.cursor = gOther.emptyCursor;
        attributes.event_mask = KeyPressMask | ButtonPressMask;
        const Window cover = XCreateWindow(
            gOther.display, root, 0, 0, static_cast<unsigned>(DisplayWidth(gOther.display, screen)),
            static_cast<unsigned>(DisplayHeight(gOther.display, screen)), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWBackPixel | CWCursor | CWEventMask, &attributes);
        XStoreName(gOther.display, cover, "Velmora 3D Screensaver");
        XMapRaised(gOther.display, cover);
        gOther.covered.push_back({screen, cover});
    }
    XSync(gOther.display, False);
    return static_cast<int>(gOther.covered.size());
}

bool pointerOnOtherScreen(std::int32_t& x, std::int32_t& y)
{
    if (!gOther.display)
        return false;
    readEvents();
    for (const CoveredScreen& screen : gOther.covered) {
        int rootX = 0, rootY = 0;
        unsigned int mask = 0;
        if (queryPointer(screen.screen, rootX, rootY, mask)) {
            x = rootX + kScreenOffset * (screen.screen + 1);
            y = rootY;
            return true;
        }
    }
    return false;
}

bool leftButtonOnOtherScreen()
{
    if (!gOther.display)
        return false;
    readEvents();
    bool down = gOther.leftPressed;
    gOther.leftPressed = false;
    for (const CoveredScreen& screen : gOther.covered) {
        int rootX = 0, rootY = 0;
        unsigned int mask = 0;
        if (queryPointer(screen.screen, rootX, rootY, mask))
            down = down || (mask & Button1Mask) != 0;
    }
    return down;
}

void uncoverOtherScreens()
{
    if (gOther.display) {
        for (const CoveredScreen& screen : gOther.covered)
            XDestroyWindow(gOther.display, screen.window);
        if (gOther.emptyCursor)
            XFreeCursor(gOther.display, gOther.emptyCursor);
        XCloseDisplay(gOther.display);
    }
    gOther = {};
}

}  // namespace velmora::platform
