// The run's SDL window and OpenGL compatibility context, the capability probe and the release.
#include "platform/graphics_context.h"

#include "platform/gl_api.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "platform/display_info.h"
#include "platform/foreign_window.h"
#include "platform/gamma.h"
#include "platform/message_box.h"
#include "platform/png_image.h"
#include "platform/resources.h"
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

// Whether a multisampled visual of the format is drawn by hardware: a hidden 1 x 1 window and a
// context on it tell the renderer. A software rasteriser offers samples at several times the
// cost of a frame, so there the run goes without.
bool multisamplesInHardware(int bitsPerPixel, int samples)
{
    requestPixelFormat(bitsPerPixel, samples);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!probe)
        return false;
    bool hardware = false;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        if (SDL_GL_MakeCurrent(probe, context) == 0)
            hardware = !softwareRenderer(glText(GL_RENDERER));
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return hardware;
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

}  // namespace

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
    if (gDisplayChoice.headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Signals end the run through our own handler and the release sequence.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A screensaver must not let the desktop blank or lock over it.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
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
    Uint32 flags = SDL_WINDOW_OPENGL | (ordinary ? 0u : static_cast<Uint32>(SDL_WINDOW_BORDERLESS));
    const int position = ordinary ? SDL_WINDOWPOS_CENTERED : 0;
    gHaveWantedMode = false;
    if (fullScreen) {
        setDisplayMode(width, height);
        SDL_ShowCursor(SDL_DISABLE);
    }

    if (gGraphics.multisamplesWanted > 1 && !gGraphics.multisampleInSoftware &&
        !multisamplesInHardware(gGraphics.bitsPerPixel, gGraphics.multisamplesWanted))
        gGraphics.multisamplesWanted = 0;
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
        gGraphics.clientRect = {0, 0, width, height};
        if (gGraphics.renderContext)
            glViewport(0, 0, width, height);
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
    gGraphics.clientRect = {0, 0, width, height};
    if (gGraphics.renderContext)
        glViewport(0, 0, width, height);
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
    }
    const bool haveContext = gGraphics.renderContext != nullptr;
    // The context's own platform resolves the entry points: GLX for a daemon's window, else
    // whatever SDL made the context with (EGL headless, GLX or EGL on a desktop).
    const gl::Features features =
        haveContext ? gl::loadEntryPoints(gGraphics.foreignWindow ? foreignProcAddress : sdlProcAddress)
                    : gl::Features{};

    if (haveContext)
        setProjection(gGraphics.clientRect.right, gGraphics.clientRect.bottom);

    // Multisampled edges where the visual has samples (a daemon's window has the visual the
    // daemon chose); textures filtered anisotropically where the driver can.
    gGraphics.multisamples = 0;
    if (haveContext) {
        GLint buffers = 0, samples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        glGetIntegerv(GL_SAMPLES, &samples);
        if (buffers > 0 && samples > 1 && gGraphics.multisamplesWanted > 1) {
            gGraphics.multisamples = samples;
            glEnable(GL_MULTISAMPLE);
        } else {
            glDisable(GL_MULTISAMPLE);
        }
    }
    gGraphics.textureAnisotropy = 1.0f;
    if (haveContext && features.anisotropicFiltering) {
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
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, gGraphics.snapshotWidth, gGraphics.snapshotHeight, 0);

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
    const bool ownGamma = !gGraphics.foreignWindow && takeDisplayGamma(window);
    gGraphics.oldGamma = estimateGamma();
    gLog.write("Old Gamma: ", gGraphics.oldGamma);
    const float exponent = static_cast<float>(4.0 - static_cast<double>(gamma));
    setGammaRamp(exponent);
    gGraphics.gammaChanged = ownGamma;
    gLog.write("New Gamma: ", exponent);
}

void hideMainWindow()
{
    if (!gGraphics.window || gGraphics.foreignWindow)
        return;
    if (SDL_GetWindowFlags(gGraphics.window) & SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(gGraphics.window, 0);
    SDL_HideWindow(gGraphics.window);
}

void releaseGraphics()
{
    stopWatchingWindowVisibility();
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

void swapBuffers()
{
    if (gGraphics.foreignWindow) {
        swapForeignWindow();
    } else if (gGraphics.window) {
        SDL_GL_SwapWindow(gGraphics.window);
        if (swapNeedsFinish())
            glFinish();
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
    if (gGraphics.gammaChanged) {
        restoreDisplayGamma();
        gGraphics.gammaChanged = false;
    }
    if (gGraphics.window && !gGraphics.foreignWindow &&
        (SDL_GetWindowFlags(gGraphics.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(gGraphics.window, 0);
    if (gGraphics.fullScreen) {
        SDL_ShowCursor(SDL_ENABLE);
        gGraphics.fullScreen = false;
    }
}

}  // namespace velmora::platform
