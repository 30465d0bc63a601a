// Set-up and loading of the full-screen run.
#include "app/full_screen.h"

#include <SDL2/SDL.h>

#include "app/frame_clock.h"
#include "app/front_end.h"
#include "app/log.h"
#include "app/main_loop.h"
#include "platform/clock.h"
#include "platform/graphics_context.h"
#include "platform/input.h"
#include "settings/settings.h"

namespace velmora::app {

namespace {

constexpr const char* kTitle = "Velmora 3D Screensaver";

// The settings' video mode, or mode 0 when the stored index is out of the table; a mode with
// no size (an unfilled desktop entry) takes the desktop's.
void chooseVideoMode()
{
    const auto& settings = settings::gSettings;
    const int count = static_cast<int>(std::size(settings.videoModes));
    const int index = settings.currentMode >= 0 && settings.currentMode < count ? settings.currentMode : 0;
    const auto& mode = settings.videoModes[index];
    auto& graphics = platform::gGraphics;
    graphics.width = mode.width;
    graphics.height = mode.height;
    graphics.bitsPerPixel = mode.bitsPerPixel;
    if (graphics.width <= 0 || graphics.height <= 0) {
        SDL_DisplayMode desktop{};
        if (platform::startVideo() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            graphics.width = desktop.w;
            graphics.height = desktop.h;
        } else {
            graphics.width = 800;
            graphics.height = 600;
        }
    }
    if (gFrontEnd.width > 0 && gFrontEnd.height > 0) {
        graphics.width = gFrontEnd.width;
        graphics.height = gFrontEnd.height;
    }
}

}  // namespace

void loadWorld(SDL_Window* window)
{
    platform::initGraphics(window);
    gLog.writeLine("initializing font...");
    gLog.writeLine("Loading data...");
    gSnapshotRequested = false;
    gCrossfadeAlpha = 0.0f;
    // CALL SITE (overlay): overlay::drawLoadingScreen(); overlay::loadGlyphs();
    // CALL SITE (scene): load "Models/test.bss" into scene::gScene.
    gLog.writeLine("Loading models");
}

int runFullScreen()
{
    platform::installQuitSignals();
    platform::configureClock();

    gLog.writeLine("Starting...");
    gLog.writeLine("Starting init OpenGL");

    chooseVideoMode();

    platform::startVideo();
    gCursorNow = platform::readCursorPosition();
    gCursorLast = gCursorNow;
    gFirstFrame = true;

    gFadeInCounter = 0.0f;
    auto& graphics = platform::gGraphics;
    graphics.fullScreen = !gFrontEnd.window && !gFrontEnd.headless;

    SDL_Window* window = platform::createMainWindow(kTitle, graphics.width, graphics.height, graphics.fullScreen);
    gLog.writeLine("Creating window...");
    if (!window) {
        gLog.writeLine("Create Window failed!");
        graphics.fullScreen = false;
        return 1;
    }
    gLog.writeLine("Window is create");
    loadWorld(window);
    gLog.writeLine("OpenGL initialized");

    if (settings::gSettings.musicEnabled) {
        // CALL SITE (audio): startAudio, getFile("Music/music.ogg"), loadSampleFromMemory(bytes, 0),
        // playSample, setOutputVolume(int(masterVolume)).
    }

    // CALL SITE (render): runMainLoop(render::renderFrame) once the scene is loaded above.
    runMainLoop();
    return 0;
}

}  // namespace velmora::app
