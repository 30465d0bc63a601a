// Set-up and loading of the full-screen run.
#include "app/full_screen.h"

#include "platform/gl_api.h"
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/frame_clock.h"
#include "core/log.h"
#include "effects/particle_system.h"
#include "core/random.h"
#include "app/frame.h"
#include "app/front_end.h"
#include "app/main_loop.h"
#include "audio/audio_device.h"
#include "media/media_store.h"
#include "overlay/glyph_text.h"
#include "overlay/loading_screen.h"
#include "platform/clock.h"
#include "platform/graphics_context.h"
#include "platform/heap.h"
#include "platform/input.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/startup_phases.h"
#include "render/frame.h"
#include "render/screen_effects.h"
#include "scene/scene.h"
#include "scene/static_model.h"
#include "settings/settings.h"
#include "textures/image_prefetch.h"
#include "textures/texture_manager.h"

namespace velmora::app {

using core::gLog;

namespace {

// Room the heap is grown by at once for the load: the decoded images, the driver's texture
// storage with every level, the models and the driver's own state (about 150 MB for the demo
// interior).
constexpr std::size_t kLoadingHeapBytes = std::size_t(256) << 20;

constexpr const char* kTitle = "Velmora 3D Screensaver";
constexpr const char* kMusicLockName = "velmora-music.lock";

// Room the window manager takes around an ordinary window: borders and a title bar.
constexpr int kFrameAllowanceX = 32;
constexpr int kFrameAllowanceY = 64;

// An ordinary window of the video mode's size may be larger than the desktop's usable area
// (panels and docks left out), and its title bar and borders need room too: it shrinks to
// fit, keeping its aspect.
void fitWindowToDesktop(std::int32_t& width, std::int32_t& height)
{
    SDL_Rect usable{};
    if (!platform::startVideo() || SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return;
    const int roomX = usable.w - kFrameAllowanceX, roomY = usable.h - kFrameAllowanceY;
    if (roomX < 1 || roomY < 1 || (width <= roomX && height <= roomY))
        return;
    const double scale = std::min(static_cast<double>(roomX) / width, static_cast<double>(roomY) / height);
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
}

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
    // Multisampling as the settings ask, but not in a headless run (a software rasteriser, for
    // tests and pictures) unless --antialias asks for it there too.
    const bool askedForRun = gFrontEnd.antialias.value_or(false);
    graphics.multisamplesWanted = askedForRun || (settings.antialias && !gFrontEnd.headless) ? 4 : 0;
    graphics.multisampleInSoftware = askedForRun;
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
    } else if (gFrontEnd.window && !gFrontEnd.headless) {
        fitWindowToDesktop(graphics.width, graphics.height);
    }
}

// A texture that exists but cannot be decoded ends the process: the music stops and the decode
// worker is joined before exit() destroys the state their threads read, and the display and
// the gamma ramp go back, so the desktop is never left switched.
void endRunAfterFatalError(int exitCode)
{
    audio::stopAudio();
    textures::stopImagePrefetch();
    platform::restoreDisplay();
    gLog.close();
    std::exit(exitCode);
}

void releaseTextures()
{
    textures::gTextureManager.releaseAll();
}

void releaseModels()
{
    scene::gModelManager.release();
}

// The scene's frame needs the scene's cameras; without a loaded scene the run still fades in
// and ends as usual, on plain frames.
FrameFunction chooseFrame()
{
    if (scene::gScene.cameras.empty())
        return drawPlainFrame;
    return drawSceneFrame;
}

}  // namespace

void loadWorld(SDL_Window* window)
{
    platform::initGraphics(window, settings::gSettings.gamma,
                           {!gFrontEnd.noVbo, !gFrontEnd.noOcclusion, !gFrontEnd.fullResolution});
    platform::markStartupPhase("context");
    gLog.writeLine("initializing font...");
    gLog.writeLine("Loading data...");
    render::gScreenEffects = {};
    // Without a context the failure is shown and the quit is posted: nothing may touch GL, so
    // nothing is drawn or loaded and the main loop ends on its first pass. A quit signal ends
    // the load between its steps (and the scene's load inside it).
    if (!platform::gGraphics.renderContext || platform::quitSignalled())
        return;
    overlay::drawLoadingScreen();
    if (platform::quitSignalled())
        return;
    overlay::loadGlyphs();

    // The scene's data, then render's part: query names, vertex upload, the tour's first track
    // from the shared generator (--seed makes every seeding repeat).
    scene::loadScene(scene::gScene);
    core::gRandom.fixedSeed = gFrontEnd.seed;
    core::seedRandom(platform::readMillisecondClock());
    const auto& graphics = platform::gGraphics;
    render::prepareScene(scene::gScene, {graphics.hasOcclusionQueries, graphics.hasVertexBuffers}, gFrontEnd.camera);
    // Every effect the emitters name, with its sprites: the frames read no media.
    if (!platform::quitSignalled())
        effects::loadSceneEffects(effects::gParticles, scene::gScene);
    gLog.writeLine("Loading models");
}

int runFullScreen()
{
    platform::installQuitSignals();
    // A saver run has nobody to answer a box; an ordinary window has its user at the desk.
    if (!gFrontEnd.window)
        platform::reportErrorsWithoutBoxes();
    platform::configureClock({gFrontEnd.step, gFrontEnd.clockHour, gFrontEnd.clockMinute, gFrontEnd.clockSecond});
    textures::gTextureManager.fatalExit = endRunAfterFatalError;
    gReleaseHooks.releaseTextures = releaseTextures;
    gReleaseHooks.releaseModels = releaseModels;

    gLog.writeLine("Starting...");
    gLog.writeLine("Starting init OpenGL");

    platform::beginLoadingHeap(kLoadingHeapBytes);
    // The media's images decode on a second thread while the window, the context and the
    // scene come up; the loading takes them from it.
    const media::MediaStore& store = media::gMediaStore;
    if (store.contentDir.empty())
        textures::startImagePrefetch(store.archiveA.bytes(), store.archiveB.bytes());
    else
        textures::startFolderImagePrefetch(store.contentDir);

    chooseVideoMode();

    if (!gFrontEnd.windowId && !gFrontEnd.root)
        platform::startVideo();
    platform::markStartupPhase("video");
    gMainLoop.cursorNow = platform::readCursorPosition();
    gMainLoop.cursorLast = gMainLoop.cursorNow;
    gMainLoop.firstFrame = true;

    auto& graphics = platform::gGraphics;
    // A daemon's window (-root, -window-id, XSCREENSAVER_WINDOW) is drawn as it is: no display
    // switch, no cursor change, the daemon's input.
    const bool daemonWindow = drawsIntoDaemonWindow(gFrontEnd);
    graphics.fullScreen = !daemonWindow && !gFrontEnd.window && !gFrontEnd.headless;

    SDL_Window* window = nullptr;
    bool created = false;
    if (daemonWindow) {
        created = platform::attachForeignWindow(gFrontEnd.windowId.value_or(0));
    } else {
        window = platform::createMainWindow(kTitle, graphics.width, graphics.height, graphics.fullScreen);
        created = window != nullptr;
    }
    gLog.writeLine("Creating window...");
    if (!created) {
        textures::stopImagePrefetch();
        platform::endLoadingHeap();
        gLog.writeLine("Create Window failed!");
        graphics.fullScreen = false;
        return 1;
    }
    gLog.writeLine("Window is create");
    platform::markStartupPhase("window");
    // A quit signal before the context exists leaves it out: making one takes a while.
    if (!platform::quitSignalled())
        loadWorld(window);
    textures::stopImagePrefetch();
    platform::endLoadingHeap();
    platform::markStartupPhase("loaded");
    gLog.writeLine("OpenGL initialized");
    // In full screen and an ordinary window the swaps follow the display's refresh, unless
    // --max-fps sets the pace (0: as fast as possible).
    if (!daemonWindow && !gFrontEnd.headless)
        platform::requestSwapInterval(gFrontEnd.maxFps ? 0 : 1);
    // A small daemon window on a software renderer costs the processor most: it is drawn at a
    // reduced resolution, and at film rate unless a rate was asked for.
    if (graphics.reducedResolution && gFrontEnd.daemonMaxFps) {
        gFrontEnd.maxFps = kSoftwareDaemonMaxFps;
        gLog.write("Max frame rate: ", kSoftwareDaemonMaxFps);
    }
    platform::watchRunWindow();

    const bool haveContext = graphics.renderContext != nullptr;
    const bool quitting = platform::quitSignalled();
    // Several runs at once (a daemon on two screens, a locker over a daemon) play one waltz.
    // No device is opened for a run that ends now.
    const bool canPlay = haveContext && !quitting;
    if (settings::gSettings.musicEnabled && canPlay && !platform::takeInstanceLock(kMusicLockName)) {
        gLog.writeLine("Music: another run plays it already");
        settings::gSettings.musicEnabled = false;
    }
    if (settings::gSettings.musicEnabled && canPlay) {
        // Start the device, then play the music looped; the audio keeps its bytes while it plays.
        gReleaseHooks.stopAudio = audio::stopAudio;
        audio::startAudio(window);
        media::MediaFile music = media::gMediaStore.getFile(audio::kMusicName);
        audio::playMusic(std::move(music.bytes), settings::gSettings.masterVolume);
    }

    const int status = runMainLoop(chooseFrame());
    // A lost display connection ends the run as any other fatal display error does.
    if (platform::gGraphics.displayLost)
        return 1;
    return haveContext || quitting ? status : 1;
}

}  // namespace velmora::app
