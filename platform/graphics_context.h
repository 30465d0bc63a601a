// The run's window and OpenGL context: display-mode switch, pixel format, context set-up,
// capability probe and release.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace velmora::platform {

struct ClientRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where the run's gamma table went: the X server's RandR ramps, or the compositor's gamma control.
enum class GammaRoute { Untouched, RandR, Compositor };

struct GraphicsContext {
    SDL_Window* window = nullptr;
    ClientRect clientRect;
    void* renderContext = nullptr;       // SDL_GLContext
    std::int32_t width = 0, height = 0;  // the chosen video mode (or --size)
    std::int32_t bitsPerPixel = 32;      // pixel format only; the display keeps its depth
    bool fullScreen = false;             // display mode switched and cursor hidden
    std::uint32_t snapshotTexture = 0;
    std::int32_t snapshotSize = 0;       // side of the square snapshot without snapshotFullSize
    bool snapshotFullSize = false;       // the snapshot is taken at the drawable's own size
    std::int32_t snapshotWidth = 0, snapshotHeight = 0;  // the snapshot texture's current size
    std::int32_t maxTextureUnits = 0;
    bool hasVertexBuffers = false;
    bool hasOcclusionQueries = false;
    std::int32_t occlusionQueryBits = 0;
    bool hasPipelineStatistics = false;  // fragment-shader invocation counts (measuring only)
    double oldGamma = 1.0;

    // Multisampling: the samples a pixel asked for (0 or 1: none), and those the context has.
    std::int32_t multisamplesWanted = 4;
    std::int32_t multisamples = 0;
    bool multisampleInSoftware = false;  // ask for samples from a software rasteriser too
    float textureAnisotropy = 1.0f;      // the degree mipmapped textures are filtered with
    std::int32_t maxCubeMapSize = 0;     // the largest cube-map face side, 0 without cube maps
    std::int32_t surfaceWidth = 0, surfaceHeight = 0;  // the window's drawing surface
    bool reducedResolution = false;      // the scene is drawn smaller than the surface, scaled up
    std::uint32_t upscaleTexture = 0;    // what was drawn, copied for the scaling at each swap
    std::int32_t upscaleWidth = 0, upscaleHeight = 0;

    bool foreignWindow = false;          // drawing into a window someone else owns
    bool pixelFormatRefused = false;     // the wanted format could not be had
    bool gammaChanged = false;           // our ramp is in place; put the saved ramps back at the end
    bool displayLost = false;            // the compositor's connection is gone: nothing more is presented
    GammaRoute gammaRoute = GammaRoute::Untouched;
};

extern GraphicsContext gGraphics;

// Starts SDL's video subsystem (the offscreen driver for a headless run); true when it runs.
bool startVideo();

// The run's window at (0, 0), borderless; full screen switches the display mode first and
// hides the cursor. Returns null when no window could be made.
SDL_Window* createMainWindow(const char* title, int width, int height, bool fullScreen);

// Takes an existing X window (the root window for id 0) as the run's window: its size, its
// visual; no display-mode switch, no cursor change, no gamma change. False without it.
bool attachForeignWindow(std::uint64_t id);

// Follows the foreign window: a size change updates the size and the viewport. False once the
// window is gone. Does nothing for our own window.
bool pollForeignWindowEvents();

// Width / height of the drawing surface as last followed (the client rectangle); 4:3 while
// nothing is known.
double drawableAspect();

// Follows a size change of the run's own window: client rectangle and viewport.
void followDrawableSize();

// A renderer that draws on the processor (llvmpipe, softpipe, swrast and the like), by its
// GL_RENDERER text.
bool isSoftwareRenderer(const char* renderer);

// Whether a window of this size is drawn at a reduced resolution: a daemon's or a preview's
// window of at most kReducedMaxPixels on a software renderer, where the run allows it.
constexpr int kReducedMaxPixels = 640 * 480;
constexpr int kReducedDivisor = 2;  // per axis
bool drawsReduced(bool foreignWindow, bool softwareRenderer, bool allowed, int width, int height);

// The size of the window's drawing surface in pixels (the picture shown, whatever the size it
// is drawn at: the client rectangle).
void drawableSize(int& width, int& height);

// Checks the wanted resolution against the display; a refusal is shown and ends the run
// through a quit message, the set-up going on.
void setDisplayMode(int width, int height);

// The sizes asked of the driver for a video mode's depth: 16 bits -> 5/6/5 and depth 16,
// 32 bits -> 8/8/8/8 and depth 24 (the deepest the drivers offer), stencil 8 for both.
struct PixelFormat {
    int red, green, blue, alpha, depth, stencil;
};
PixelFormat pixelFormatFor(int bitsPerPixel);

// Reports a pixel format the window could not get; true when it has the wanted one.
bool setPixelFormat(SDL_Window* window, int bitsPerPixel);

// The capabilities the run may use where the driver has them (--no-vbo and --no-occlusion turn
// them off), and whether a small daemon window may be drawn at a reduced resolution on a
// software renderer (--full-resolution: not).
struct GraphicsFeatures {
    bool vertexBuffers = true;
    bool occlusionQueries = true;
    bool reducedResolution = true;
};

// Everything from the context to the gamma ramp; the first step of the loading sequence.
// gamma is the settings' value (0..4, 3 neutral): the ramp's exponent is 4 - gamma.
void initGraphics(SDL_Window* window, float gamma, const GraphicsFeatures& features = {});

// The run's gamma for the exponent: through the compositor's gamma control on Wayland and
// Xwayland (Xwayland's RandR ramps reach no output), through RandR on X11. "Old Gamma" is logged
// when a ramp was read, "New Gamma" only when a table was applied; otherwise one line says why
// the display keeps its own.
void applyRunGamma(SDL_Window* window, float exponent);

// Gives the display its tables back if the run changed them.
void restoreGamma();

// Viewport and a 45 degree perspective (near 0.001, far 300); a height of 0 counts as 1.
void setProjection(int width, int height);

// Side of the square snapshot texture for a screen height: 1024, 512 or 256.
int snapshotSizeFor(int height);

// Takes the window off the screen (release step "destroy the window"); the context stays
// current so textures and buffers can still be released. Restores the display mode.
void hideMainWindow();

// Context, window, display mode and cursor; then a quit message.
void releaseGraphics();

// What the frame draws from here on (the overlay's text, the loading picture) is drawn at the
// surface's own size: a picture drawn at a reduced resolution so far is scaled up first, and the
// viewport is the surface's until the swap. Nothing when the drawing is not reduced.
void drawAtSurfaceSize();

// Scales a reduced picture up (unless drawAtSurfaceSize did), then shows the frame.
void swapBuffers();

// Asks the driver to wait for `interval` display refreshes per swap (0: no wait); drivers
// without the choice keep theirs. Our own window only.
void requestSwapInterval(int interval);

// Starts following whether the run's window can be seen (platform/window_visibility.h); the
// release stops it.
void watchRunWindow();

// Pushes a quit request into the event queue; the main loop ends at it.
void postQuitMessage();

// Puts the gamma ramp and the display mode back if the run still holds them; runs at process
// exit too, so a run that ends the process early never leaves the display switched.
void restoreDisplay();

}  // namespace velmora::platform
