// One override-redirect black window per further X screen, and per Xinerama head of the run's
// screen that SDL does not list, on a connection of our own, with an empty cursor.
#include "platform/other_screens.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <vector>

// X11 last: its macros (None, Status) clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/keysym.h>

namespace velmora::platform {

namespace {

// A screen's positions are set apart from the others' by this much.
constexpr std::int32_t kScreenOffset = 1 << 16;

struct CoveredScreen {
    int screen = 0;
    Window window = 0;
    bool wholeScreen = true;  // else a monitor of the run's own screen that SDL does not list
};

struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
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

// The Xinerama heads of the run's screen that no SDL display overlaps: SDL takes its displays
// from RandR, and a server with Xinerama heads but one RandR output (Xephyr, some drivers) has
// monitors SDL never covers.
std::vector<Rectangle> headsSdlMisses(Display* display, int screen)
{
    std::vector<Rectangle> missed;
    int eventBase = 0, errorBase = 0, count = 0;
    if (screen != 0 || !XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display))
        return missed;  // Xinerama joins the heads of screen 0 only
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    for (int i = 0; heads && i < count; ++i) {
        const SDL_Rect head{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height};
        bool listed = false;
        for (int d = 0; d < SDL_GetNumVideoDisplays() && !listed; ++d) {
            SDL_Rect bounds{};
            listed = SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_HasIntersection(&head, &bounds);
        }
        if (!listed)
            missed.push_back({head.x, head.y, head.w, head.h});
    }
    if (heads)
        XFree(heads);
    return missed;
}

// A black window with the empty cursor over `area` of `screen`, taking clicks and keys.
void addCover(int screen, const Rectangle& area, bool wholeScreen)
{
    const Window root = RootWindow(gOther.display, screen);
    if (!gOther.emptyCursor)
        gOther.emptyCursor = makeEmptyCursor(gOther.display, root);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(gOther.display, screen);
    attributes.cursor = gOther.emptyCursor;
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    const Window cover =
        XCreateWindow(gOther.display, root, area.x, area.y, static_cast<unsigned>(area.width),
                      static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWCursor | CWEventMask, &attributes);
    XStoreName(gOther.display, cover, "Velmora 3D Screensaver");
    XMapRaised(gOther.display, cover);
    gOther.covered.push_back({screen, cover, wholeScreen});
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
    Display* sdlDisplay = info.info.x11.display;
    const int own = DefaultScreen(sdlDisplay);
    const std::vector<Rectangle> heads = headsSdlMisses(sdlDisplay, own);
    if ((ScreenCount(sdlDisplay) < 2 && heads.empty()) || !(gOther.display = XOpenDisplay(DisplayString(sdlDisplay))))
        return 0;
    for (int screen = 0; screen < ScreenCount(gOther.display); ++screen)
        if (screen != own)
            addCover(screen, {0, 0, DisplayWidth(gOther.display, screen), DisplayHeight(gOther.display, screen)},
                     true);
    for (const Rectangle& head : heads)
        addCover(own, head, false);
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
        // On the run's own screen SDL follows the pointer itself.
        if (screen.wholeScreen && queryPointer(screen.screen, rootX, rootY, mask)) {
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
        if (screen.wholeScreen && queryPointer(screen.screen, rootX, rootY, mask))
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
