// The full-screen run's main loop: window events, one frame after another, the exit
// conditions, the frame prologue and the release sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/frame_statistics.h"
#include "platform/input.h"

union SDL_Event;

namespace velmora::app {

// Draws and presents one frame; the loop has already begun it (beginFrame).
using FrameFunction = void (*)();

// What the release sequence asks of the subsystems the run loaded, in its order: the audio (only
// when the music is on), the textures, the static models. The full-screen set-up fills them;
// empty ones are skipped, so the loop also runs with nothing loaded.
struct ReleaseHooks {
    std::function<void()> stopAudio;
    std::function<void()> releaseTextures;
    std::function<void()> releaseModels;
};
extern ReleaseHooks gReleaseHooks;

// The loop's own state across frames.
struct MainLoopState {
    float fadeInCounter = 0.0f;          // start-up fade: rises by 0.05 per frame
    float fadeInAlpha = 0.0f;            // the black cover's opacity
    platform::CursorPosition cursorNow;  // this frame's cursor and the previous frame's
    platform::CursorPosition cursorLast;
    bool firstFrame = true;              // the cursor reference is still to be taken
};
extern MainLoopState gMainLoop;

// Runs while the run mode is Run: pending events first, otherwise local time, the frame's
// first steps, one frame and the button poll; then the release sequence. Starts the frame
// clock and the fade afresh. frame null draws the plain frame. Returns the exit status: 1 when
// the --screenshot could not be written.
int runMainLoop(FrameFunction frame = nullptr);

// The first steps of every frame, before the frame function: the cursor reference, the clear
// and the prologue.
void beginFrame();

// After the clear, before anything is drawn: fade counter, frame clock, cross-fade decay,
// the black start-up cover and the mouse-move exit.
void framePrologue();

// On the first frame only: the cursor position becomes the reference for the mouse-move exit.
void takeCursorReference();

// The left button held after a frame ends the run.
void pollKeys();

// The window procedure over SDL events. Returns false for a quit request, which ends the loop.
bool windowProcedure(const SDL_Event& event);

// A key-down that ends the run: any key without Alt except the space bar.
bool keyEndsRun(std::int32_t keyCode, std::uint16_t modifiers);

// A move of more than 30 pixels along either axis between two frames.
bool mouseMoveEndsRun(platform::CursorPosition now, platform::CursorPosition last);

// A frame with no scene: the queued screen quads, swap.
void drawPlainFrame();

// Frame times of the run for --benchmark, in milliseconds.
FrameStatistics frameStatistics();

}  // namespace velmora::app
