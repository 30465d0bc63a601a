// The frame clock: raw step, 16-frame mean, frames-per-second window and its extremes.
#include "core/frame_clock.h"

#include <gtest/gtest.h>

namespace velmora::core {
namespace {

// A clock as the context set-up leaves it, on a counter of one million ticks per second.
FrameClock startedClock()
{
    FrameClock clock;
    resetFrameClock(clock);
    clock.timeScale = 50.0f;
    clock.counterFrequency = 1'000'000;
    clock.previousCount = 0;
    return clock;
}

// Runs frames of `seconds` each; counter and millisecond clock advance together.
struct Machine {
    FrameClock clock = startedClock();
    double now = 0.0;

    void frame(double seconds, bool counter = true)
    {
        now += seconds;
        const auto count = static_cast<std::int64_t>(now * 1'000'000.0 + 0.5);
        advanceFrameClock(clock, counter ? std::optional<std::int64_t>(count) : std::nullopt,
                          static_cast<std::uint32_t>(now * 1000.0 + 0.5));
    }
};

TEST(FrameClock, FirstStepIsMeanWithFullHistoryOfOnes)
{
    for (double seconds : {1.0 / 55.0, 0.1, 0.005}) {
        Machine machine;
        machine.frame(seconds);
        const double raw = seconds * 55.0;
        EXPECT_NEAR(machine.clock.frameStep, (raw + 15.0) / 16.0, 1e-4) << seconds;
        EXPECT_NEAR(machine.clock.stepHistory.back(), raw, 1e-4);
        EXPECT_FLOAT_EQ(machine.clock.stepHistory.front(), 1.0f);
    }
}

TEST(FrameClock, ConvergesToTheMachinesRate)
{
    struct Case {
        double framesPerSecond;
        float step;
    };
    for (const Case& c : {Case{110.0, 0.5f}, Case{27.5, 2.0f}, Case{55.0, 1.0f}}) {
        Machine machine;
        for (int i = 0; i < 15; ++i)
            machine.frame(1.0 / c.framesPerSecond);
        // One start value of 1.0 is still in the mean.
        EXPECT_NEAR(machine.clock.frameStep, (15.0 * c.step + 1.0) / 16.0, 1e-4) << c.framesPerSecond;
        machine.frame(1.0 / c.framesPerSecond);
        EXPECT_NEAR(machine.clock.frameStep, c.step, 1e-4) << c.framesPerSecond;
    }
}

TEST(FrameClock, MillisecondPathWithoutTheCounterFactor)
{
    Machine machine;
    machine.frame(0.1, false);
    // (t - lastMillis) * 50, no factor 1.1.
    EXPECT_NEAR(machine.clock.stepHistory.back(), 5.0f, 1e-4);
    EXPECT_NEAR(machine.clock.frameStep, (5.0 + 15.0) / 16.0, 1e-4);
}

TEST(FrameClock, FramesPerSecondWindowAndExtremes)
{
    Machine machine;
    // 100 frames in the first second: the window has not passed yet.
    for (int i = 0; i < 100; ++i) {
        machine.frame(0.01);
        if (i < 99) {
            ASSERT_EQ(machine.clock.framesPerSecond, 0.0f) << i;
        }
    }
    // The window closes on the first frame past one second.
    machine.frame(0.01);
    EXPECT_EQ(machine.clock.framesPerSecond, 101.0f);
    EXPECT_EQ(machine.clock.maxFramesPerSecond, 101.0f);
    EXPECT_EQ(machine.clock.minFramesPerSecond, 101.0f);

    // A slow second: 20 frames of 0.05 s; the count stays until the next window closes.
    for (int i = 0; i < 21; ++i)
        machine.frame(0.05);
    EXPECT_EQ(machine.clock.framesPerSecond, 21.0f);
    EXPECT_EQ(machine.clock.minFramesPerSecond, 21.0f);
    EXPECT_EQ(machine.clock.maxFramesPerSecond, 101.0f);
}

TEST(FrameClock, RatesOfTenAndBelowNeverBecomeTheMinimum)
{
    Machine machine;
    for (int i = 0; i < 40; ++i)
        machine.frame(0.2);  // five frames per second
    EXPECT_GT(machine.clock.framesPerSecond, 0.0f);
    EXPECT_LE(machine.clock.framesPerSecond, 10.0f);
    EXPECT_EQ(machine.clock.minFramesPerSecond, 10000.0f);
    EXPECT_EQ(machine.clock.maxFramesPerSecond, machine.clock.framesPerSecond);
}

TEST(FrameClock, LongStallEntersTheMeanUnclamped)
{
    Machine machine;
    for (int i = 0; i < 16; ++i)
        machine.frame(1.0 / 55.0);
    machine.frame(2.0);  // 110 ticks
    EXPECT_NEAR(machine.clock.frameStep, (110.0 + 15.0) / 16.0, 1e-3);
}

}  // namespace
}  // namespace velmora::core
