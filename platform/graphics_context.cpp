// The run's SDL window and OpenGL compatibility context, the capability probe and the release.
#include "platform/graphics_context.h"

#include "platform/gl_api.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/display_cover.h"
#include "platform/display_info.h"
#include "platform/foreign_window.h"
#include "platform/gamma.h"
#include "platform/message_box.h"
#include "platform/other_screens.h"
#include "platform/png_image.h"
#include "platform/resources.h"
#include "platform/wayland_gamma.h"
#include "platform/xwayland.h"
#include "platform/wayland_session.h"
#include "platform/window_visibility.h"

namespace velmora::platform {

GraphicsContext gGraphics;

namespace {

using core::gLog;

bool gVideoStarted = false;
bool gExitHandlerInstalled = false;
SDL_DisplayMode gWantedMode{};
bool gHaveWantedMode = false;

// The degree of anisotropic filtering used where the driver offers it: enough for floors seen
// along a gallery, well below the cost of the drivers' 16.
constexpr float kTextureAnisotropy = 8.0f;

// SDL chooses the window's visual from these when the window is made; samples above 1 ask for
// a multisampled one.
void requestPixelFormat(int bitsPerPixel, int samples)
{
    const PixelFormat format = pixelFormatFor(bitsPerPixel);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
}

const char* glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool softwareRenderer(const std::string& renderer)
{
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("Software Rasterizer") != std::string::npos;
}

// Whether the machine has a graphics device the driver can draw with in hardware: a DRM render
// node, or the device of the proprietary NVIDIA driver. Without one, Mesa draws in software,
// where samples cost several times a frame. (Known before any window exists, so the window is
// made once with the right visual.)
bool hardwareRenderingPossible()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    return std::filesystem::exists("/dev/nvidia0", error);
}

void* sdlProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void restoreAtExit()
{
    restoreDisplay();
}

// The program's icon (resource "Picture" 1) for the window manager; nothing when absent.
void setWindowIcon(SDL_Window* window)
{
    RgbImage icon = decodePng(findResource("Picture", 1));
    if (icon.width <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 24,
                                                              icon.width * 3, SDL_PIXELFORMAT_RGB24);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The compositor's own driver when a Wayland session is named, decided before SDL's start-up.
bool chooseDriver()
{
    const VideoDriverChoice choice = sessionVideoDriver();
    if (!choice.failure.empty()) {
        static bool said = false;
        if (!said) {
            std::fprintf(stderr, "velmora: %s\n", choice.failure.c_str());
            gLog.writeLine(choice.failure);
        }
        said = true;
        return false;
    }
    if (!choice.note.empty())
        gLog.writeLine(choice.note);
    return true;
}

// How long the first picture waits for the window manager to show the window.
constexpr Uint32 kExposureWaitMs = 500;

// An X window shown by a window manager (or a compositor) keeps what is drawn only once it is
// exposed; the loading picture drawn before that would be lost, and the window stay black
// through the load. The events stay queued for the run.
void waitForExposure(SDL_Window* window)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (gDisplayChoice.headless || !driver || SDL_strcmp(driver, "x11") != 0)
        return;
    const Uint32 id = SDL_GetWindowID(window);
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < kExposureWaitMs) {
        SDL_PumpEvents();
        SDL_Event events[32];
        const int count = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
        for (int i = 0; i < count; ++i)
            if (events[i].window.windowID == id && events[i].window.event == SDL_WINDOWEVENT_EXPOSED)
                return;
        SDL_Delay(5);
    }
}

// SDL raises a Wayland window through an activation token: the compositor answers the token,
// and only then does SDL ask to activate the window's surface. A run that ends before the answer
// is read asks for it after the surface has lost its window, which crashes sway 1.7 (Debian 12's)
// and the user's session with it. One round trip here sends the request while the window stands.
void settleActivation(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display)
        wl_display_roundtrip(info.info.wl.display);
}

bool gSoftwareRenderer = false;
bool gReducedAllowed = true;
bool gScaledUp = false;  // this frame's reduced picture is on the whole surface already

// The surface is shown at its size; the scene may be drawn smaller, in the lower left corner of
// the back buffer, and the client rectangle and the viewport are that drawn size.
void useSurfaceSize(int width, int height)
{
    gGraphics.surfaceWidth = width;
    gGraphics.surfaceHeight = height;
    gGraphics.reducedResolution =
        drawsReduced(gGraphics.foreignWindow, gSoftwareRenderer, gReducedAllowed, width, height);
    const int divisor = gGraphics.reducedResolution ? kReducedDivisor : 1;
    const int drawnWidth = std::max(1, (width + divisor - 1) / divisor);
    const int drawnHeight = std::max(1, (height + divisor - 1) / divisor);
    gGraphics.clientRect = {0, 0, drawnWidth, drawnHeight};
    gScaledUp = false;
    if (gGraphics.renderContext)
        glViewport(0, 0, drawnWidth, drawnHeight);
}

// What was drawn in the corner goes into a texture and over the whole surface, filtered.
void showReducedPicture()
{
    auto& g = gGraphics;
    const int width = g.clientRect.right, height = g.clientRect.bottom;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (glActiveTexture) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        for (GLint unit = units - 1; unit >= 1; --unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    if (!g.upscaleTexture) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        g.upscaleTexture = texture;
    }
    glBindTexture(GL_TEXTURE_2D, g.upscaleTexture);
    if (g.upscaleWidth != width || g.upscaleHeight != height) {
        // Filtered: nearest would save a millisecond a frame and show every pixel as a block.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
        g.upscaleWidth = width;
        g.upscaleHeight = height;
    } else {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glViewport(0, 0, g.surfaceWidth, g.surfaceHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // the viewport of the drawn size and the matrix mode come back with it
}

}  // namespace

bool isSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    const std::string text(renderer);
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"})
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

bool drawsReduced(bool foreignWindow, bool softwareRenderer, bool allowed, int width, int height)
{
    return foreignWindow && softwareRenderer && allowed && width > 1 && height > 1 &&
           static_cast<long>(width) * height <= kReducedMaxPixels;
}

PixelFormat pixelFormatFor(int bitsPerPixel)
{
    if (bitsPerPixel <= 16)
        return {5, 6, 5, 0, 16, 8};
    return {8, 8, 8, 8, 24, 8};
}

bool startVideo()
{
    if (gVideoStarted)
        return true;
    if (gDisplayChoice.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else if (!chooseDriver()) {
        return false;
    }
    // Signals end the run through our own handler and the release sequence.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The saver is what idling started: it must never hold the session's idle timers back, so
    // the idle daemon can still lock and blank over it (SDL would otherwise inhibit idling).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    // SDL falls back to drawing into nothing when no display answers; that is for --headless
    // (or an SDL_VIDEODRIVER the user chose) only.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!gDisplayChoice.headless && !(chosen && *chosen) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        reportDisplayUnavailable();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    gVideoStarted = true;
    return true;
}

void setDisplayMode(int width, int height)
{
    SDL_DisplayMode current{};
    if (SDL_GetDesktopDisplayMode(0, &current) != 0) {
        showMessageBox("Could Not Enum Display Settings", "Error");
        return;
    }
    // Only the size changes; depth, refresh rate and format stay as the display has them.
    SDL_DisplayMode wanted = current;
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest{};
    if (!SDL_GetClosestDisplayMode(0, &wanted, &closest) || closest.w != width || closest.h != height) {
        showMessageBox("Display Mode Not Compatible", "Error");
        postQuitMessage();
        return;
    }
    gWantedMode = closest;
    gHaveWantedMode = true;
}

SDL_Window* createMainWindow(const char* title, int width, int height, bool fullScreen)
{
    if (!startVideo())
        return nullptr;
    // A new run starts with an empty queue: nothing of an earlier run may end it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // The run's pop-up window has no border; --window asks for an ordinary one, placed by
    // the window manager.
    const bool ordinary = gDisplayChoice.ordinaryWindow && !fullScreen;
    // The ordinary window is resizable: SDL's Wayland driver holds a fixed-size window at its
    // size whatever the compositor configures (a tiled or floated window would spill over).
    Uint32 flags = SDL_WINDOW_OPENGL | (ordinary ? static_cast<Uint32>(SDL_WINDOW_RESIZABLE)
                                                 : static_cast<Uint32>(SDL_WINDOW_BORDERLESS));
    const int position = ordinary ? SDL_WINDOWPOS_CENTERED : 0;
    gHaveWantedMode = false;
    const bool wayland = nativeWayland();
    if (fullScreen && wayland) {
        // Wayland has no mode switch: the window takes the output's own size.
        SDL_DisplayMode output{};
        if (SDL_GetDesktopDisplayMode(0, &output) == 0 && output.w > 0 && output.h > 0) {
            if (output.w != width || output.h != height)
                gLog.writeLine("Wayland: no display-mode switch; the video mode " + std::to_string(width) + "x" +
                               std::to_string(height) + " is unused, full screen at " + std::to_string(output.w) +
                               "x" + std::to_string(output.h));
            width = gGraphics.width = output.w;
            height = gGraphics.height = output.h;
        }
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_ShowCursor(SDL_DISABLE);
    } else if (fullScreen) {
        setDisplayMode(width, height);
        SDL_ShowCursor(SDL_DISABLE);
    }

    if (gGraphics.multisamplesWanted > 1 && !gGraphics.multisampleInSoftware && !hardwareRenderingPossible())
        gGraphics.multisamplesWanted = 0;
    // Every other display gets a black window first (no samples needed for black); the run's
    // window, made last, is the one focused.
    requestPixelFormat(gGraphics.bitsPerPixel, 0);
    if (fullScreen)
        coverOtherDisplays(title, 0);
    requestPixelFormat(gGraphics.bitsPerPixel, gGraphics.multisamplesWanted);
    gGraphics.pixelFormatRefused = false;
    SDL_Window* window = SDL_CreateWindow(title, position, position, width, height, flags | SDL_WINDOW_HIDDEN);
    if (!window && gGraphics.multisamplesWanted > 1) {
        // The driver has no multisampled visual of that format: the same one without.
        requestPixelFormat(gGraphics.bitsPerPixel, 0);
        window = SDL_CreateWindow(title, position, position, width, height, flags | SDL_WINDOW_HIDDEN);
    }
    if (!window) {
        // No visual with the wanted sizes: take what the driver has and let the pixel-format
        // step report it, as a refused format ends the run after set-up.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow(title, position, position, width, height, flags | SDL_WINDOW_HIDDEN);
        if (!window) {
            if (fullScreen)
                SDL_ShowCursor(SDL_ENABLE);
            return nullptr;
        }
        gGraphics.pixelFormatRefused = true;
    }
    if (gHaveWantedMode) {
        // The mode switch is a property of the full-screen window in SDL; it is undone when
        // the window leaves full screen.
        SDL_SetWindowDisplayMode(window, &gWantedMode);
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            showMessageBox("Display Mode Not Compatible", "Error");
            postQuitMessage();
        }
    }
    setWindowIcon(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    settleActivation(window);
    waitForExposure(window);
    // Further X screens of the display are no SDL displays: they get black windows of our own.
    if (fullScreen)
        coverOtherScreens(window);
    gGraphics.window = window;
    if (!gExitHandlerInstalled) {
        std::atexit(restoreAtExit);
        gExitHandlerInstalled = true;
    }
    return window;
}

bool attachForeignWindow(std::uint64_t id)
{
    if (!openForeignWindow(id))
        return false;
    gGraphics.foreignWindow = true;
    gGraphics.fullScreen = false;
    int width = 0, height = 0;
    foreignWindowSize(width, height);
    gGraphics.width = width;
    gGraphics.height = height;
    if (!gExitHandlerInstalled) {
        std::atexit(restoreAtExit);
        gExitHandlerInstalled = true;
    }
    return true;
}

bool pollForeignWindowEvents()
{
    if (!gGraphics.foreignWindow)
        return true;
    int width = 0, height = 0;
    bool gone = false;
    if (pollForeignWindow(width, height, gone)) {
        gGraphics.width = width;
        gGraphics.height = height;
        useSurfaceSize(width, height);
    }
    return !gone;
}

double drawableAspect()
{
    const ClientRect& r = gGraphics.clientRect;
    if (r.right - r.left > 0 && r.bottom - r.top > 0)
        return double(r.right - r.left) / double(r.bottom - r.top);
    if (gGraphics.width > 0 && gGraphics.height > 0)
        return double(gGraphics.width) / double(gGraphics.height);
    return 4.0 / 3.0;
}

void followDrawableSize()
{
    if (gGraphics.foreignWindow || !gGraphics.window)
        return;
    int width = 0, height = 0;
    drawableSize(width, height);
    if (width <= 0 || height <= 0)
        return;
    useSurfaceSize(width, height);
}

void drawableSize(int& width, int& height)
{
    if (gGraphics.foreignWindow) {
        width = gGraphics.width;
        height = gGraphics.height;
    } else if (gGraphics.window) {
        SDL_GL_GetDrawableSize(gGraphics.window, &width, &height);
    } else {
        width = height = 0;
    }
}

bool setPixelFormat(SDL_Window* window, int bitsPerPixel)
{
    if (gGraphics.pixelFormatRefused) {
        showMessageBox("ChoosePixelFormat failed", "Error");
        return false;
    }
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        showMessageBox("SetPixelFormat failed", "Error");
        return false;
    }
    return true;
}

int snapshotSizeFor(int height)
{
    if (height >= 1024)
        return 1024;
    if (height >= 512)
        return 512;
    return 256;
}

void setProjection(int width, int height)
{
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.001, 300.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void initGraphics(SDL_Window* window, float gamma, const GraphicsFeatures& allowed)
{
    gGraphics.window = window;
    int clientWidth = 0, clientHeight = 0;
    drawableSize(clientWidth, clientHeight);
    gGraphics.clientRect = {0, 0, clientWidth, clientHeight};

    if (gGraphics.foreignWindow) {
        // The pixel format is the foreign window's own visual.
        const ForeignContextResult foreign = createForeignContext();
        if (!foreign.pixelFormat) {
            showMessageBox("ChoosePixelFormat failed", "Error");
            postQuitMessage();
        } else if (!foreign.context) {
            showMessageBox("Could not create an OpenGL context", "Error");
            postQuitMessage();
        }
        gGraphics.renderContext = foreign.context;
    } else {
        if (!setPixelFormat(window, gGraphics.bitsPerPixel))
            postQuitMessage();
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context && SDL_GL_MakeCurrent(window, context) == 0) {
            gGraphics.renderContext = context;
        } else {
            if (context)
                SDL_GL_DeleteContext(context);
            showMessageBox("Could not create an OpenGL context", "Error");
            postQuitMessage();
        }
        // The covers show black before the run's window shows anything.
        paintCovers(window, gGraphics.renderContext);
    }
    const bool haveContext = gGraphics.renderContext != nullptr;
    // The context's own platform resolves the entry points: GLX for a daemon's window, else
    // whatever SDL made the context with (EGL headless, GLX or EGL on a desktop).
    const gl::Features features =
        haveContext ? gl::loadEntryPoints(gGraphics.foreignWindow ? foreignProcAddress : sdlProcAddress)
                    : gl::Features{};

    gSoftwareRenderer = haveContext && isSoftwareRenderer(glText(GL_RENDERER));
    gReducedAllowed = allowed.reducedResolution;
    // Without npot textures the picture cannot be copied at its own size to be scaled up.
    if (!features.npotTextures)
        gSoftwareRenderer = false;
    useSurfaceSize(clientWidth, clientHeight);
    if (gGraphics.reducedResolution)
        gLog.writeLine("Drawing at " + std::to_string(gGraphics.clientRect.right) + "x" +
                       std::to_string(gGraphics.clientRect.bottom) + ", scaled up to " +
                       std::to_string(clientWidth) + "x" + std::to_string(clientHeight) + " (software renderer)");
    if (haveContext)
        setProjection(gGraphics.clientRect.right, gGraphics.clientRect.bottom);

    // Multisampled edges where the visual has samples (a daemon's window has the visual the
    // daemon chose); textures filtered anisotropically where the device can.
    gGraphics.multisamples = 0;
    if (haveContext) {
        GLint buffers = 0, samples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        glGetIntegerv(GL_SAMPLES, &samples);
        // A software rasteriser on a machine that has a device (a forced software driver) is
        // left without the samples' cost of rasterising, unless the run asked for them.
        const bool software = softwareRenderer(glText(GL_RENDERER));
        if (buffers > 0 && samples > 1 && gGraphics.multisamplesWanted > 1 &&
            (!software || gGraphics.multisampleInSoftware)) {
            gGraphics.multisamples = samples;
            glEnable(GL_MULTISAMPLE);
        } else {
            glDisable(GL_MULTISAMPLE);
        }
    }
    // Not on a software rasteriser: llvmpipe filters by walking the whole footprint of each
    // pixel, which costs it 2-4 times the frame at 720p and seconds for one draw in a small window.
    gGraphics.textureAnisotropy = 1.0f;
    if (haveContext && features.anisotropicFiltering && !isSoftwareRenderer(glText(GL_RENDERER))) {
        GLfloat most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
        gGraphics.textureAnisotropy = std::min(most, kTextureAnisotropy);
    }

    if (haveContext) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swapBuffers();

        // The cut snapshot: at the screen's own size where textures may have any size, so the
        // frozen picture matches the last frame; else the square of the screen's height class.
        gGraphics.snapshotSize = snapshotSizeFor(gGraphics.height);
        gGraphics.snapshotFullSize = features.npotTextures;
        gGraphics.snapshotWidth = features.npotTextures ? gGraphics.clientRect.right : gGraphics.snapshotSize;
        gGraphics.snapshotHeight = features.npotTextures ? gGraphics.clientRect.bottom : gGraphics.snapshotSize;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        gGraphics.snapshotTexture = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The frame buffer was just cleared to black: the same picture from memory, without
        // the copy, whose first use costs the driver a blit program to build.
        const std::vector<std::uint8_t> black(std::size_t(gGraphics.snapshotWidth) * std::size_t(gGraphics.snapshotHeight) * 3);
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, gGraphics.snapshotWidth, gGraphics.snapshotHeight, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, black.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
    }

    if (features.version == 0)
        gLog.writeLine("Glew init failed!");
    if (features.version > 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        gGraphics.maxTextureUnits = units;
    }
    // Cube maps (the sky behind the windows): core since 1.3.
    gGraphics.maxCubeMapSize = 0;
    if (haveContext && features.version >= 13) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &side);
        gGraphics.maxCubeMapSize = side;
    }
    const bool vertexBuffers = features.vertexBuffers, occlusionQueries = features.occlusionQueries;

    gLog.write("Video card: ", haveContext ? glText(GL_RENDERER) : "");
    gLog.write("Vendor: ", haveContext ? glText(GL_VENDOR) : "");
    gLog.write("OpenGL version : ", haveContext ? glText(GL_VERSION) : "");
    gLog.write("Max Texture Units: ", gGraphics.maxTextureUnits);

    gGraphics.hasVertexBuffers = vertexBuffers && allowed.vertexBuffers;
    gLog.writeLine(gGraphics.hasVertexBuffers ? "VBO supported" : "VBO not supported!");

    gGraphics.occlusionQueryBits = 0;
    if (occlusionQueries) {
        GLint bits = 0;
        glGetQueryiv(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
        gGraphics.occlusionQueryBits = bits;
    }
    gGraphics.hasPipelineStatistics = features.pipelineStatistics;
    gGraphics.hasOcclusionQueries =
        occlusionQueries && gGraphics.occlusionQueryBits >= 1 && allowed.occlusionQueries;
    if (gGraphics.hasOcclusionQueries) {
        gLog.writeLine("ARB_Occlusion_querry supported");
        gLog.write("Occlussion querry bit: ", gGraphics.occlusionQueryBits);
    } else {
        gLog.writeLine("ARB_Occlusion_querry not supported!");
    }

    gLog.writeLine("Model manager init");

    // A daemon's window leaves the display's ramp to the daemon.
    if (!gGraphics.foreignWindow)
        applyRunGamma(window, static_cast<float>(4.0 - static_cast<double>(gamma)));
}

void applyRunGamma(SDL_Window* window, float exponent)
{
    gGraphics.gammaRoute = GammaRoute::Untouched;
    gGraphics.gammaChanged = false;
    // Natively, and through Xwayland, the outputs are the compositor's: its gamma control where
    // it offers one. Xwayland's own RandR ramps reach no output.
    const bool xwayland = !nativeWayland() && runsOnXwayland();
    if (nativeWayland() || xwayland) {
        // The neutral exponent takes no control: a night-light client keeps the outputs.
        std::string why = "the neutral curve sets nothing";
        if (!isNeutralExponent(exponent) && takeWaylandGamma(why)) {
            gGraphics.gammaRoute = GammaRoute::Compositor;
            gGraphics.gammaChanged = setWaylandGamma(exponent);
            if (gGraphics.gammaChanged)
                gLog.write("Gamma through the compositor on outputs: ", waylandGammaOutputs());
        } else {
            gLog.writeLine((xwayland ? "Xwayland outputs have no gamma and " : "") + why +
                           ": the gamma ramp stays as it is");
        }
    } else if (takeDisplayGamma(window)) {
        gGraphics.gammaRoute = GammaRoute::RandR;
        gGraphics.oldGamma = estimateGamma();
        gLog.write("Old Gamma: ", gGraphics.oldGamma);
        // The neutral exponent sets nothing: the ramp found (calibration, night light) stays as
        // it is, and a run that is killed leaves nothing to put back.
        gGraphics.gammaChanged = setGammaRamp(exponent);
        if (!gGraphics.gammaChanged)
            restoreDisplayGamma();
    }
    // Said only when a table was handed to the display.
    if (gGraphics.gammaChanged)
        gLog.write("New Gamma: ", exponent);
    else if (gGraphics.gammaRoute == GammaRoute::Compositor)
        releaseWaylandGamma();
}

void restoreGamma()
{
    if (!gGraphics.gammaChanged)
        return;
    if (gGraphics.gammaRoute == GammaRoute::RandR) {
        gLog.write("Set old Gamma: ", gGraphics.oldGamma);
        restoreDisplayGamma();
    } else {
        // Destroying the controls gives the outputs their tables back.
        releaseWaylandGamma();
    }
    gGraphics.gammaChanged = false;
    gGraphics.gammaRoute = GammaRoute::Untouched;
}

namespace {

// Whether the compositor's connection is gone (it died, or closed the connection). SDL's Wayland
// swap waits for the frame callback in a loop that never ends once the connection has failed, so
// no swap may follow: the run is told to end, said once in the log.
bool waylandConnectionLost()
{
    if (gGraphics.displayLost)
        return true;
    if (!gGraphics.window || gGraphics.foreignWindow || !nativeWayland())
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(gGraphics.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display)
        return false;
    wl_display* display = info.info.wl.display;
    bool lost = wl_display_get_error(display) != 0;
    if (!lost) {
        // A closed socket shows as a hang-up before anything has been read from it.
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        lost = ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    if (lost) {
        gGraphics.displayLost = true;
        gLog.write("Wayland: the connection to the compositor was lost; the run ends");
        postQuitMessage();
    }
    return lost;
}

void presentClosingFrame()
{
    SDL_PumpEvents();
    if (!gGraphics.renderContext || waylandConnectionLost())
        return;
    paintCovers(gGraphics.window, gGraphics.renderContext);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(gGraphics.window);
    SDL_PumpEvents();
}

}  // namespace

void hideMainWindow()
{
    if (!gGraphics.window || gGraphics.foreignWindow)
        return;
    if (nativeWayland()) {
        // A compositor must never see the window go while a configure it sent is unanswered or
        // before a frame was shown at the configured size: a run ended during the load has read
        // no events since the window appeared, and sway 1.7 does not survive a full-screen window
        // closed then. The pending configures are answered and one black frame is presented;
        // the window then goes without leaving full screen, as Wayland switched no mode.
        presentClosingFrame();
    } else if (SDL_GetWindowFlags(gGraphics.window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(gGraphics.window, 0);
    }
    releaseCovers();
    SDL_HideWindow(gGraphics.window);
    uncoverOtherScreens();
}

void releaseGraphics()
{
    stopWatchingWindowVisibility();
    uncoverOtherScreens();
    gGraphics.upscaleTexture = 0;  // goes with the context
    gScaledUp = false;
    gGraphics.upscaleWidth = gGraphics.upscaleHeight = 0;
    gGraphics.reducedResolution = false;
    if (gGraphics.foreignWindow) {
        // The window stays the daemon's; only our context and connection go.
        closeForeignWindow();
        gGraphics.renderContext = nullptr;
        gGraphics.foreignWindow = false;
    }
    if (gGraphics.renderContext) {
        SDL_GL_MakeCurrent(gGraphics.window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gGraphics.renderContext));
        gGraphics.renderContext = nullptr;
    }
    releaseCovers();
    if (gGraphics.window) {
        SDL_DestroyWindow(gGraphics.window);
        gGraphics.window = nullptr;
    }
    if (gGraphics.fullScreen) {
        SDL_ShowCursor(SDL_ENABLE);
        gGraphics.fullScreen = false;
    }
    gGraphics.gammaChanged = false;
    postQuitMessage();
}

namespace {

// An offscreen surface has nothing to present, so its swap returns at once while the
// rasteriser may still be frames behind: those frames queue up in memory and the frame
// clock measures only how fast commands are issued. Waiting for the frame to finish makes
// timing and memory what a window shows.
bool swapNeedsFinish()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "offscreen") == 0;
}

}  // namespace

void drawAtSurfaceSize()
{
    if (!gGraphics.reducedResolution || !gGraphics.renderContext || gScaledUp)
        return;
    showReducedPicture();
    glViewport(0, 0, gGraphics.surfaceWidth, gGraphics.surfaceHeight);
    gScaledUp = true;
}

void swapBuffers()
{
    if (gGraphics.reducedResolution && gGraphics.renderContext && !gScaledUp)
        showReducedPicture();
    if (gGraphics.foreignWindow) {
        swapForeignWindow();
    } else if (gGraphics.window && !waylandConnectionLost()) {
        SDL_GL_SwapWindow(gGraphics.window);
        if (swapNeedsFinish())
            glFinish();
        if (coversNeedPaint())
            paintCovers(gGraphics.window, gGraphics.renderContext);
    }
    // The next frame draws at the reduced size again.
    if (gScaledUp) {
        glViewport(0, 0, gGraphics.clientRect.right, gGraphics.clientRect.bottom);
        gScaledUp = false;
    }
}

void requestSwapInterval(int interval)
{
    if (gGraphics.window && !gGraphics.foreignWindow && gGraphics.renderContext)
        SDL_GL_SetSwapInterval(interval);
}

void watchRunWindow()
{
    if (gGraphics.foreignWindow) {
        watchWindowVisibility(foreignWindowId());
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (gGraphics.window && SDL_GetWindowWMInfo(gGraphics.window, &info) && info.subsystem == SDL_SYSWM_X11)
        watchWindowVisibility(static_cast<std::uint64_t>(info.info.x11.window));
}

void postQuitMessage()
{
    static bool eventsStarted = false;
    if (!gVideoStarted && !eventsStarted) {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return;
        eventsStarted = true;
    }
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void restoreDisplay()
{
    restoreGamma();
    if (gGraphics.window && !gGraphics.foreignWindow && !nativeWayland() &&
        (SDL_GetWindowFlags(gGraphics.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(gGraphics.window, 0);
    if (gGraphics.fullScreen) {
        SDL_ShowCursor(SDL_ENABLE);
        gGraphics.fullScreen = false;
    }
}

}  // namespace velmora::platform
