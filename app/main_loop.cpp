// The main loop of the full-screen run, its exit conditions and the release sequence.
#include "app/main_loop.h"

#include "app/front_end.h"

#include "platform/gl_api.h"
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "core/frame_clock.h"
#include "core/log.h"
#include "core/run_mode.h"
#include "overlay/overlay.h"
#include "platform/clock.h"
#include "platform/gamma.h"
#include "platform/graphics_context.h"
#include "platform/png_image.h"
#include "platform/startup_phases.h"
#include "platform/window_visibility.h"
#include "render/camera.h"
#include "render/fragment_counters.h"
#include "render/frame.h"
#include "render/screen_effects.h"
#include "render/screen_quad.h"
#include "settings/settings.h"

namespace velmora::app {

using core::gLog;
using core::gRunMode;
using core::RunMode;
using core::gFrameClock;
using core::FrameClock;

MainLoopState gMainLoop;
ReleaseHooks gReleaseHooks;

namespace {

// How long a run whose window cannot be seen waits before it looks again.
constexpr std::chrono::milliseconds kHiddenWindowWait{50};

FrameTimeRecord gFrameTimes;

bool daemonOwnsInput()
{
    return platform::gGraphics.foreignWindow;
}

// Every drawn frame's real duration, for --benchmark (not the deterministic clock).
void recordFrameTime(std::chrono::steady_clock::time_point& last)
{
    const auto now = std::chrono::steady_clock::now();
    gFrameTimes.record(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
}

void printBenchmark()
{
    const FrameStatistics stats = frameStatistics();
    std::string cameras;
    const std::vector<std::int32_t>& visits = render::gCameraTour.visits;
    for (std::size_t i = 0; i < visits.size(); ++i)
        cameras += (i ? ", " : "") + std::to_string(visits[i]);
    // One JSON line: the frame times, the tour, the fragment counters with --counters, and the
    // start-up's phase marks.
    std::printf("{\"frames\": %ld, \"mean_ms\": %.4f, \"median_ms\": %.4f, \"p99_ms\": %.4f, "
                "\"min_ms\": %.4f, \"max_ms\": %.4f, \"fps\": %.2f, \"cameras\": [%s], \"camera_visits\": %ld",
                stats.frames, stats.meanMs, stats.medianMs, stats.p99Ms, stats.minMs, stats.maxMs,
                stats.meanMs > 0.0 ? 1000.0 / stats.meanMs : 0.0, cameras.c_str(), render::gCameraTour.visitCount);
    const render::FragmentCounters& counts = render::gFragmentCounters;
    if (gFrontEnd.counters && counts.pixels > 0)
        std::printf(", \"counted_frames\": %ld, \"shaded_per_px\": %.4f, \"passed_per_px\": %.4f, "
                    "\"max_shaded_per_px\": %.4f",
                    counts.frames, double(counts.shaded) / double(counts.pixels),
                    double(counts.passed) / double(counts.pixels), counts.maxShadedPerPixel);
    std::printf(", \"startup_unix_ms\": %s}\n", platform::startupPhasesJson().c_str());
    std::fflush(stdout);
}

void releaseRun()
{
    // The audio first.
    if (settings::gSettings.musicEnabled && gReleaseHooks.stopAudio)
        gReleaseHooks.stopAudio();
    // The gamma tables found at start, entry for entry (a power curve of oldGamma would lose
    // whatever the ramps held besides their exponent).
    platform::restoreGamma();
    // The window leaves the screen; the context stays current for the releases below.
    platform::hideMainWindow();
    // The textures, then the static models.
    if (gReleaseHooks.releaseTextures)
        gReleaseHooks.releaseTextures();
    if (gReleaseHooks.releaseModels)
        gReleaseHooks.releaseModels();
    // The frame-rate lines.
    const FrameClock& clock = gFrameClock;
    gLog.write("Max fps: ", clock.maxFramesPerSecond);
    gLog.write("Min fps: ", clock.minFramesPerSecond);
    gLog.write("Fps: ", (clock.maxFramesPerSecond + clock.minFramesPerSecond) * 0.5f);
    // Context, display mode, cursor, quit message.
    platform::releaseGraphics();
    // The log last, so every step above could still write to it.
    gLog.close();
}

// One frame of gFrameClock from the platform clock; --step fixes frameStep.
void updateFrameClock()
{
    std::int64_t count = 0;
    std::optional<std::int64_t> counter;
    if (platform::readCounter(count))
        counter = count;
    const std::uint32_t millis = platform::readMillisecondClock();
    core::advanceFrameClock(gFrameClock, counter, millis);
    if (gFrontEnd.step)
        gFrameClock.frameStep = *gFrontEnd.step;
}

// The frame clock's local time = the local time now (or the --clock time).
void sampleLocalTime()
{
    gFrameClock.localTime = platform::readLocalTime();
}

}  // namespace

bool keyEndsRun(std::int32_t keyCode, std::uint16_t modifiers)
{
    // Alt, alone or held with a key, makes a system key: the default handling, no exit.
    if (keyCode == SDLK_LALT || keyCode == SDLK_RALT || (modifiers & KMOD_ALT) != 0)
        return false;
    return keyCode != SDLK_SPACE;
}

bool mouseMoveEndsRun(platform::CursorPosition now, platform::CursorPosition last)
{
    return std::abs(now.x - last.x) > 30 || std::abs(now.y - last.y) > 30;
}

bool windowProcedure(const SDL_Event& event)
{
    platform::trackPointerEvent(event);
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        // Paint requests need nothing: every frame draws the whole window. A new size is
        // followed so that the picture keeps the window's shape.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            gRunMode = RunMode::Quit;
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            platform::followDrawableSize();
        break;
    case SDL_KEYDOWN:
        if (!daemonOwnsInput() && keyEndsRun(event.key.keysym.sym, event.key.keysym.mod))
            gRunMode = RunMode::Quit;
        break;
    default:
        break;
    }
    return true;
}

void takeCursorReference()
{
    if (!gMainLoop.firstFrame)
        return;
    gMainLoop.cursorNow = platform::readCursorPosition();
    gMainLoop.cursorLast = gMainLoop.cursorNow;
    gMainLoop.firstFrame = false;
}

void framePrologue()
{
    gMainLoop.fadeInCounter += 0.05f;
    updateFrameClock();
    render::gScreenEffects.crossfadeAlpha -= gFrameClock.frameStep * 0.01f;
    if (gMainLoop.fadeInCounter > 1.0f)
        gMainLoop.fadeInAlpha -= gFrameClock.frameStep * 0.015f;
    if (gMainLoop.fadeInAlpha > 0.0f)
        render::queueScreenQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, gMainLoop.fadeInAlpha,
                                platform::gGraphics.snapshotTexture, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (settings::gSettings.exitOnMouseMove && !daemonOwnsInput()) {
        gMainLoop.cursorNow = platform::readCursorPosition();
        if (mouseMoveEndsRun(gMainLoop.cursorNow, gMainLoop.cursorLast))
            gRunMode = RunMode::Quit;
        gMainLoop.cursorLast = gMainLoop.cursorNow;
    }
}

void pollKeys()
{
    if (!daemonOwnsInput() && platform::leftButtonDown())
        gRunMode = RunMode::Quit;
}

void beginFrame()
{
    takeCursorReference();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    framePrologue();
}

void drawPlainFrame()
{
    overlay::beginOverlay2D();
    render::drawScreenQuads();
    overlay::endOverlay2D();
    render::presentFrame();
}

FrameStatistics frameStatistics()
{
    return gFrameTimes.statistics();
}

int runMainLoop(FrameFunction frame)
{
    if (!frame)
        frame = drawPlainFrame;

    FrameClock& clock = gFrameClock;
    core::resetFrameClock(clock);
    clock.timeScale = 50.0f;
    clock.frameStep = 0.0f;
    clock.counterFrequency = platform::readCounterFrequency();
    std::int64_t count = 0;
    platform::readCounter(count);
    clock.previousCount = count;
    platform::restartMillisecondClock();
    gMainLoop.fadeInCounter = 0.0f;
    gMainLoop.fadeInAlpha = 1.0f;

    gFrameTimes.clear();
    auto lastFrameEnd = std::chrono::steady_clock::now();
    long framesDrawn = 0;

    // --max-fps: the one case in which the loop waits, for laptops and lockers that ask.
    using Clock = std::chrono::steady_clock;
    const Clock::duration minFrameTime =
        gFrontEnd.maxFps && *gFrontEnd.maxFps > 0.0f
            ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / *gFrontEnd.maxFps))
            : Clock::duration::zero();
    auto frameStart = Clock::now();
    bool hidden = false;
    if (gFrontEnd.counters && !render::startFragmentCounters(platform::gGraphics.hasPipelineStatistics,
                                                            platform::gGraphics.hasOcclusionQueries))
        gLog.writeLine("No fragment counters in this context");

    while (gRunMode == RunMode::Run) {
        // Without a context there is nothing to draw: the quit posted at set-up ends this pass.
        if (platform::quitSignalled() || !platform::gGraphics.renderContext) {
            gRunMode = RunMode::Quit;
            break;
        }
        if (!platform::pollForeignWindowEvents()) {
            gRunMode = RunMode::Quit;
            break;
        }
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (!windowProcedure(event))
                break;
        } else if (!platform::windowVisible()) {
            // Unmapped or fully covered: nothing to draw until it shows again, and the time
            // it spent hidden is no frame step.
            std::this_thread::sleep_for(kHiddenWindowWait);
            hidden = true;
        } else {
            if (hidden) {
                platform::readCounter(count);
                clock.previousCount = count;
                lastFrameEnd = std::chrono::steady_clock::now();
                frameStart = Clock::now();
                hidden = false;
            }
            if (minFrameTime > Clock::duration::zero()) {
                std::this_thread::sleep_until(frameStart + minFrameTime);
                frameStart = Clock::now();
            }
            sampleLocalTime();
            // --warmup: the figures start after the first frames.
            const bool counted = framesDrawn >= gFrontEnd.warmup;
            if (counted)
                render::beginFrameCount();
            beginFrame();
            frame();
            {
                int width = 0, height = 0;
                platform::drawableSize(width, height);
                if (counted)
                    render::endFrameCount(width, height);
            }
            pollKeys();
            if (counted)
                recordFrameTime(lastFrameEnd);
            else
                lastFrameEnd = std::chrono::steady_clock::now();
            if (framesDrawn == 0)
                platform::markStartupPhase("first_frame");
            ++framesDrawn;
            if (gFrontEnd.frames >= 0 && framesDrawn >= gFrontEnd.frames)
                gRunMode = RunMode::Quit;
        }
    }

    render::finishFragmentCounts();
    auto& graphics = platform::gGraphics;
    int status = 0;
    if (!gFrontEnd.screenshot.empty() && graphics.renderContext) {
        int width = 0, height = 0;
        platform::drawableSize(width, height);
        if (!platform::saveScreenshot(gFrontEnd.screenshot, width, height))
            status = 1;
    }

    releaseRun();

    if (gFrontEnd.benchmark)
        printBenchmark();
    return status;
}

}  // namespace velmora::app
