// Exit conditions of the main loop: the key table, the mouse-move threshold, and the real loop
// run headless with injected key, button and mouse events.
#include "app/main_loop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/frame_clock.h"
#include "app/front_end.h"
#include "platform/display_info.h"
#include "core/run_mode.h"
#include "platform/graphics_context.h"
#include "settings/settings.h"

namespace velmora::app {

using core::gRunMode;
using core::RunMode;
using core::gFrameClock;
namespace {

// Tests the exit rules at two levels: the decision functions alone, against tables of cases, and
// then runMainLoop with those decisions inside it. In the second part a test hands
// HeadlessLoop::run a callback; countedFrame calls it after each drawn frame, and it queues events
// for the loop to dispatch. The returned frame count is the main evidence: kFrameLimit means that
// no input ended the run, a smaller number names the last frame drawn. Settings, graphics, run
// mode and the hooks are global or static, so run sets them again before every loop and two loops
// cannot overlap.
TEST(KeyTable, EveryKeyButSpaceAndSystemKeysEndsTheRun)
{
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        bool ends;
    };
    // The modifier can overrule the key: SDLK_a ends the run alone or with Shift but not with left
    // Alt, while space is exempt even with Shift.
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, true},        {SDLK_ESCAPE, KMOD_NONE, true},
        {SDLK_RETURN, KMOD_NONE, true},   {SDLK_LSHIFT, KMOD_NONE, true},
        {SDLK_F1, KMOD_NONE, true},       {SDLK_a, KMOD_LSHIFT, true},
        {SDLK_SPACE, KMOD_NONE, false},   {SDLK_SPACE, KMOD_LSHIFT, false},
        {SDLK_LALT, KMOD_NONE, false},    {SDLK_RALT, KMOD_NONE, false},
        {SDLK_a, KMOD_LALT, false},       {SDLK_TAB, KMOD_RALT, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyEndsRun(c.key, c.modifiers), c.ends) << SDL_GetKeyName(c.key) << " mod " << c.modifiers;
}

TEST(MouseMove, MoreThanThirtyPixelsAlongOneAxisEndsTheRun)
{
    struct Case {
        int dx, dy;
        bool ends;
    };
    // The limit is strict and each axis counts alone: {-30, -30} is about 42 pixels away in a
    // straight line and still ends nothing, while {0, -31} does.
    const Case cases[] = {{30, 0, false}, {0, 30, false}, {-30, -30, false}, {31, 0, true},
                          {0, -31, true}, {-31, 5, true}, {30, 31, true},    {0, 0, false}};
    const platform::CursorPosition last{500, 400};
    for (const Case& c : cases)
        EXPECT_EQ(mouseMoveEndsRun({last.x + c.dx, last.y + c.dy}, last), c.ends) << c.dx << "," << c.dy;
}

// The real loop on the offscreen driver. Events are pushed into SDL's queue after a chosen
// frame, as the window system would deliver them.
class HeadlessLoop : public ::testing::Test {
protected:
    // Doubles as the result for "nothing ended the run". It must stay well above the frames at
    // which tests inject input, the latest being 8, or a wrong exit could not be told from the
    // limit.
    static constexpr long kFrameLimit = 40;

    // Static because countedFrame is a static function and has no fixture object through which to
    // reach them.
    static inline std::function<void(long)> afterFrame;
    static inline long framesDrawn = 0;

    static void countedFrame()
    {
        drawPlainFrame();
        // Counted before the hook runs, so the hook receives 1 for the first frame, and an event
        // pushed at 5 is queued once frame 5 is drawn.
        ++framesDrawn;
        if (afterFrame)
            afterFrame(framesDrawn);
    }

    // Runs a whole set-up, loop and release; returns the frames drawn.
    long run(std::function<void(long)> inject, std::function<void()> beforeLoop = {})
    {
        platform::gDisplayChoice.headless = true;
        gFrontEnd.frames = kFrameLimit;
        settings::initSettings(settings::gSettings);
        // Set after initSettings, so that nothing this call stores can replace it. beforeLoop runs
        // later still, which lets a test switch it off again.
        settings::gSettings.exitOnMouseMove = true;
        auto& graphics = platform::gGraphics;
        graphics.width = 320;
        graphics.height = 240;
        graphics.bitsPerPixel = 32;
        graphics.fullScreen = false;
        platform::resetPointer();
        // A finished run leaves Quit here, so a second run in the same process needs it put back.
        gRunMode = RunMode::Run;
        gMainLoop.firstFrame = true;

        SDL_Window* window = platform::createMainWindow("Velmora 3D Screensaver", 320, 240, false);
        // No expected count is negative, so a window that cannot be created fails the comparison
        // instead of passing for a run of zero frames.
        if (!window)
            return -1;
        platform::initGraphics(window, settings::gSettings.gamma);
        // Called once the window and graphics are set up but before any frame, so it can inspect
        // the context, change settings or queue early events.
        if (beforeLoop)
            beforeLoop();
        framesDrawn = 0;
        afterFrame = std::move(inject);
        runMainLoop(countedFrame);
        // Dropped so that a later frame cannot call this test's injection.
        afterFrame = nullptr;
        return framesDrawn;
    }

    // SDL copies the event into its queue, so the address of a by-value parameter is enough. A
    // failed assertion returns from push alone; the loop carries on with the failure recorded.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // The modifier field stays zero, so a pushed Alt key is recognised by its key code, as in the
    // table's KMOD_NONE rows.
    static SDL_Event keyDown(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        return event;
    }

    static SDL_Event button(Uint32 type, Uint8 which)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = which;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }

    static SDL_Event motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }
};

TEST_F(HeadlessLoop, WithoutInputRunsToTheFrameLimit)
{
    EXPECT_EQ(run(
                  [](long frame) {
                      // The black cover starts opaque and stays so while the counter rises.
                      if (frame == 1) {
                          EXPECT_FLOAT_EQ(gMainLoop.fadeInAlpha, 1.0f);
                      }
                  },
                  [] {
                      // The fade quad names texture 1: the snapshot texture is the context's first.
                      EXPECT_EQ(platform::gGraphics.snapshotTexture, 1u);
                      EXPECT_EQ(platform::gGraphics.snapshotSize, 256);
                  }),
              kFrameLimit);
    EXPECT_EQ(gRunMode, RunMode::Quit);
    // The frame clock ran: 40 frames at the real rate leave a positive, finite step.
    EXPECT_GT(gFrameClock.frameStep, 0.0f);
}

TEST_F(HeadlessLoop, KeyPressEndsTheRunBeforeTheNextFrame)
{
    // The key is dispatched before frame 6 and ends the run there, so the count stays at 5; a held
    // button or a mouse jump costs one more frame.
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5)
                      push(keyDown(SDLK_q));
              }),
              5);
}

TEST_F(HeadlessLoop, SpaceBarAndAltEndNothing)
{
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5)
                      push(keyDown(SDLK_SPACE));
                  if (frame == 6)
                      push(keyDown(SDLK_LALT));
              }),
              kFrameLimit);
}

TEST_F(HeadlessLoop, LeftButtonHeldAfterAFrameEndsTheRun)
{
    // Dispatched before frame 6; the poll after frame 6 sees it held.
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5)
                      push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
              }),
              6);
}

TEST_F(HeadlessLoop, ClickReleasedBeforeTheNextFrameAndRightButtonEndNothing)
{
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5) {
                      // Press and release are dispatched together before frame 6, so the poll
                      // after that frame finds the button up.
                      push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
                      push(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
                  }
                  // Never released, so the run reaching its limit shows that the right button is
                  // ignored even while held.
                  if (frame == 8)
                      push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
              }),
              kFrameLimit);
}

TEST_F(HeadlessLoop, MouseMoveOfThirtyOnePixelsEndsTheRunAndThirtyDoesNot)
{
    // Thirty pixels a frame, three frames in a row: a drift, never a jump.
    EXPECT_EQ(run([](long frame) {
                  // Gives x = 30, 60 and 90 at frames 5, 6 and 7. The total passes the threshold
                  // but no step does, so this holds only if the reference follows the pointer.
                  if (frame >= 5 && frame <= 7)
                      push(motion(30 * (frame - 4), 0));
              }),
              kFrameLimit);
    // One pixel more in a single step. The result is 6, not 5, because the move is judged after
    // the next frame is drawn.
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5)
                      push(motion(31, 0));
              }),
              6);
    EXPECT_EQ(run([](long frame) {
                  if (frame == 5)
                      push(motion(0, 31));
              }),
              6);
}

TEST_F(HeadlessLoop, MouseMoveEndsNothingWhenTheSettingIsOff)
{
    EXPECT_EQ(run(
                  [](long frame) {
                      if (frame == 5)
                          push(motion(200, 200));
                  },
                  [] { settings::gSettings.exitOnMouseMove = false; }),
              kFrameLimit);
}

// exitOnMouseMove is on here, so this move would end the run if it were measured from the reset
// pointer position.
TEST_F(HeadlessLoop, MouseMovedDuringLoadingIsDiscarded)
{
    // Queued before the loop: dispatched before the first frame, which takes the reference.
    EXPECT_EQ(run({}, [] { push(motion(400, 300)); }), kFrameLimit);
}

TEST_F(HeadlessLoop, CloseRequestAndQuitMessageEndTheRun)
{
    // Both requests stop the loop before another frame, so each count equals the frame at which
    // the request was made.
    EXPECT_EQ(run([](long frame) {
                  if (frame == 3) {
                      SDL_Event event{};
                      event.type = SDL_WINDOWEVENT;
                      event.window.event = SDL_WINDOWEVENT_CLOSE;
                      push(event);
                  }
              }),
              3);
    EXPECT_EQ(run([](long frame) {
                  if (frame == 4)
                      platform::postQuitMessage();
              }),
              4);
}

}  // namespace
}  // namespace velmora::app
