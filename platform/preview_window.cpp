// Preview window on X11 (a plain child window drawn with XPutImage) or SDL (own window).
#include "platform/preview_window.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display_info.h"
#include "platform/graphics_context.h"

namespace velmora::platform {

namespace {

// Shows one fixed picture either in a child of a foreign X11 window or in an SDL window, with all
// state in file-level variables, so there is one preview at a time. Opening copies the picture,
// picks the backend and draws once; pumping then redraws on expose events and reports when the
// window has ended. A non-null gX11.display or gSdlWindow tells the later calls which backend is
// live. X errors arrive through a handler that only sets a flag, which the X11 code checks after a
// sync or a pump.
struct X11Preview {
    Display* display = nullptr;
    Window parent = 0;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    Atom deleteWindow = 0;
};

X11Preview gX11;
SDL_Window* gSdlWindow = nullptr;
RgbImage gPicture;
bool gX11Failed = false;

// Replaces Xlib's default handler, which would end the process. The flag stays set until the next
// openX11Preview.
int onX11Error(Display*, XErrorEvent*)
{
    // A parent that vanished or never existed: the preview ends or falls back.
    gX11Failed = true;
    return 0;
}

// Position of the mask's lowest set bit: 0x07E0 gives 5. The test for a zero mask keeps the loop
// from running forever.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int bitsOf(unsigned long mask)
{
    int bits = 0;
    for (; mask; mask >>= 1)
        bits += static_cast<int>(mask & 1);
    return bits;
}

// The picture in the window's TrueColor layout; null for other visuals.
XImage* makeX11Image(Display* display, Visual* visual, int depth)
{
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return nullptr;
    const int width = gPicture.width, height = gPicture.height;
    // Four bytes a pixel cover depths up to 32 bits. The buffer comes from malloc because
    // XDestroyImage later releases it with free.
    auto* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    if (!data)
        return nullptr;
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) {
        std::free(data);
        return nullptr;
    }
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* rgb = gPicture.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            unsigned long pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const int bits = bitsOf(masks[c]);
                // Scales an 8-bit channel to the mask's width, then moves it into place. With
                // green mask 0x07E0 (6 bits, shift 5), 200 becomes 200 >> 2 = 50, then 50 << 5 =
                // 0x640.
                const unsigned long value = bits >= 8 ? static_cast<unsigned long>(rgb[c]) << (bits - 8)
                                                      : static_cast<unsigned long>(rgb[c]) >> (8 - bits);
                pixel |= value << shiftOf(masks[c]);
            }
            XPutPixel(image, x, y, pixel);
        }
    }
    return image;
}

bool openX11Preview(std::uint64_t parent)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        reportDisplayUnavailable();
        return false;
    }
    // The handler must be in place before the first request that names the foreign window, since
    // that id may be invalid. It applies to the whole process and stays installed.
    XSetErrorHandler(onX11Error);
    gX11Failed = false;
    XWindowAttributes parentAttributes{};
    const Status known = XGetWindowAttributes(display, static_cast<Window>(parent), &parentAttributes);
    XSync(display, False);
    if (!known || gX11Failed) {
        XCloseDisplay(display);
        return false;
    }
    // Centred in the parent's area when it is larger than the picture.
    const int x = std::max(0, (parentAttributes.width - gPicture.width) / 2);
    const int y = std::max(0, (parentAttributes.height - gPicture.height) / 2);
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, static_cast<Window>(parent), x, y, static_cast<unsigned>(gPicture.width),
                            static_cast<unsigned>(gPicture.height), 0, 0, BlackPixel(display, screen));
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    // The control panel may resize its preview area: the picture stays centred.
    XSelectInput(display, static_cast<Window>(parent), StructureNotifyMask);
    XMapWindow(display, window);
    // Requests are buffered and their errors come later; the sync brings in a failure from a
    // parent that vanished meanwhile, before anything is stored in gX11.
    XSync(display, False);
    if (gX11Failed) {
        XCloseDisplay(display);
        return false;
    }
    gX11.display = display;
    gX11.parent = static_cast<Window>(parent);
    gX11.window = window;
    gX11.gc = XCreateGC(display, window, 0, nullptr);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    // The child inherits its visual and depth from the parent, so both are read back from the
    // window. A null image leaves just the black background.
    gX11.image = makeX11Image(display, attributes.visual, attributes.depth);
    XFlush(display);
    return true;
}

void drawX11Preview()
{
    if (gX11.image)
        XPutImage(gX11.display, gX11.window, gX11.gc, gX11.image, 0, 0, 0, 0,
                  static_cast<unsigned>(gPicture.width), static_cast<unsigned>(gPicture.height));
    XFlush(gX11.display);
}

bool pumpX11Preview(int timeoutMs)
{
    // Events already in Xlib's queue would not wake poll, so it waits on the socket only when that
    // queue is empty. XPending also flushes pending requests.
    if (!XPending(gX11.display)) {
        pollfd descriptor{ConnectionNumber(gX11.display), POLLIN, 0};
        poll(&descriptor, 1, timeoutMs);
    }
    while (XPending(gX11.display)) {
        XEvent event;
        XNextEvent(gX11.display, &event);
        // Exposes come in runs, and count is 0 on the last one, so the full picture is drawn once
        // per run.
        if (event.type == Expose && event.xexpose.count == 0)
            drawX11Preview();
        else if (event.type == DestroyNotify && event.xdestroywindow.window == gX11.window)
            return false;
        else if (event.type == ConfigureNotify && event.xconfigure.window == gX11.parent)
            XMoveWindow(gX11.display, gX11.window, std::max(0, (event.xconfigure.width - gPicture.width) / 2),
                        std::max(0, (event.xconfigure.height - gPicture.height) / 2));
    }
    return !gX11Failed;
}

void drawSdlPreview()
{
    // Fetched anew for each draw, because SDL invalidates the window surface when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(gSdlWindow);
    if (!target)
        return;
    // Wraps the bytes of gPicture without copying them, with rows of width * 3 bytes; freeing the
    // surface leaves the pixels alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        gPicture.pixels.data(), gPicture.width, gPicture.height, 24, gPicture.width * 3, SDL_PIXELFORMAT_RGB24);
    if (source) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(gSdlWindow);
}

bool openSdlPreview()
{
    if (!startVideo())
        return false;
    gSdlWindow = SDL_CreateWindow("Velmora 3D Screensaver", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  gPicture.width, gPicture.height, 0);
    if (!gSdlWindow)
        return false;
    drawSdlPreview();
    return true;
}

bool pumpSdlPreview(int timeoutMs)
{
    SDL_Event event;
    // A timeout means that nothing happened and the window is still open.
    if (!SDL_WaitEventTimeout(&event, timeoutMs))
        return true;
    // The wait has already taken one event out of the queue, so it is handled before polling for
    // more.
    do {
        if (event.type == SDL_QUIT)
            return false;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                return false;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                drawSdlPreview();
        }
    } while (SDL_PollEvent(&event));
    return true;
}

}  // namespace

bool openPreviewWindow(std::uint64_t parent, const RgbImage& picture)
{
    // Copied before either backend opens, as both take their size and pixels from gPicture, also
    // for later redraws.
    gPicture = picture;
    // A parent named on the command line is the only place the picture may go: one that does
    // not exist gives no window at all rather than a stray one of our own.
    if (parent != 0 && !gDisplayChoice.headless) {
        if (!openX11Preview(parent))
            return false;
        drawX11Preview();
        return true;
    }
    return openSdlPreview();
}

bool pumpPreviewWindow(int timeoutMs)
{
    if (gX11.display)
        return pumpX11Preview(timeoutMs);
    if (gSdlWindow)
        return pumpSdlPreview(timeoutMs);
    return false;
}

bool previewHasParent()
{
    return gX11.display != nullptr;
}

void closePreviewWindow()
{
    if (gX11.display) {
        if (gX11.image)
            XDestroyImage(gX11.image);
        // After an X error the window may already be gone; closing the connection releases what is
        // left of it.
        if (!gX11Failed)
            XDestroyWindow(gX11.display, gX11.window);
        XFreeGC(gX11.display, gX11.gc);
        XCloseDisplay(gX11.display);
        // Clearing the display pointer makes a second close harmless and lets pumpPreviewWindow
        // return false.
        gX11 = X11Preview{};
    }
    if (gSdlWindow) {
        SDL_DestroyWindow(gSdlWindow);
        gSdlWindow = nullptr;
    }
}

}  // namespace velmora::platform
