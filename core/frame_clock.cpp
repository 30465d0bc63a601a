// Frame timing: raw step from the high-resolution counter (or the millisecond clock), the
// 16-frame mean, and the frames-per-second window.
#include "core/frame_clock.h"

namespace velmora::core {

FrameClock gFrameClock;

void resetFrameClock(FrameClock& clock)
{
    // Filling with 1.0 lets the first frames ease in: a first raw step of 17 gives (17 + 15) / 16
    // = 2.
    clock.stepHistory.fill(1.0f);
    clock.minFramesPerSecond = 10000.0f;
    clock.maxFramesPerSecond = 0.0f;
}

void advanceFrameClock(FrameClock& clock, std::optional<std::int64_t> counter, std::uint32_t millis)
{
    float rawStep = 0.0f;
    if (counter) {
        const double ticks = static_cast<double>(*counter - clock.previousCount);
        // Elapsed seconds times timeScale times 1.1: at the default 50, a frame of 1/50 s gives
        // 1.1 ticks. A zero frequency yields a step of 0 instead of a division by zero.
        rawStep = clock.counterFrequency != 0
                      ? static_cast<float>(ticks * static_cast<double>(clock.timeScale) * 1.1 /
                                           static_cast<double>(clock.counterFrequency))
                      : 0.0f;
        clock.previousCount = *counter;
    }

    const float t = static_cast<float>(millis) * 0.001f;
    if (!counter)
        rawStep = (t - clock.lastMillis) * clock.timeScale;

    clock.frameCounter += 1.0f;
    clock.lastMillis = t;

    if (t - clock.lastFpsTime > 1.0f) {
        clock.lastFpsTime = t;
        clock.framesPerSecond = clock.frameCounter;
        clock.frameCounter = 0.0f;
    }
    // The floor of 10 keeps the initial 0, held until the first window closes, from becoming the
    // minimum.
    if (clock.framesPerSecond < clock.minFramesPerSecond && clock.framesPerSecond > 10.0f)
        clock.minFramesPerSecond = clock.framesPerSecond;
    if (clock.framesPerSecond > clock.maxFramesPerSecond)
        clock.maxFramesPerSecond = clock.framesPerSecond;

    // The new step plus 15 stored ones make 16 values, hence the factor 1/16.
    double sum = rawStep;
    for (float step : clock.stepHistory)
        sum += step;
    clock.frameStep = static_cast<float>(sum * 0.0625);

    // Shifting comes after the sum; done earlier, the oldest step would be lost and the new one
    // counted twice.
    for (std::size_t i = 0; i + 1 < clock.stepHistory.size(); ++i)
        clock.stepHistory[i] = clock.stepHistory[i + 1];
    clock.stepHistory.back() = rawStep;
}

}  // namespace velmora::core
