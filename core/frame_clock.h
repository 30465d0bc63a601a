// The frame clock: the one smoothed time step every animation advances by, the frame-rate
// figures and the local time sampled once per frame. The main loop reads the clocks and feeds
// them in; every layer may read the results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/local_time.h"

namespace velmora::core {

struct FrameClock {
    float frameStep = 0.0f;                   // smoothed last frame, in ticks of 1/55 s
    std::array<float, 15> stepHistory{};      // raw steps of the previous 15 frames, oldest first
    float timeScale = 50.0f;                  // ticks per second before the counter's factor 1.1
    float framesPerSecond = 0.0f;             // frames counted in the last window of just over 1 s
    float minFramesPerSecond = 10000.0f;      // lowest framesPerSecond seen above 10
    float maxFramesPerSecond = 0.0f;
    std::int64_t counterFrequency = 0;
    std::int64_t previousCount = 0;
    float lastMillis = 0.0f;                  // seconds
    float lastFpsTime = 0.0f;                 // seconds
    float frameCounter = 0.0f;
    LocalTime localTime;                      // sampled once per frame, before the frame is drawn
};

extern FrameClock gFrameClock;

// The start of a run: history all 1.0, minimum 10000, maximum 0.
void resetFrameClock(FrameClock& clock);

// One frame of the clock from explicit readings: the counter (none when it could not be read)
// and the millisecond clock.
void advanceFrameClock(FrameClock& clock, std::optional<std::int64_t> counter, std::uint32_t millis);

}  // namespace velmora::core
