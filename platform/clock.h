// The one clock seam: high-resolution counter, millisecond clock and local time.
// The deterministic command-line options (--step, --clock) replace the real clocks here, so every
// reader of time in the program sees the same fixed values.
#pragma once

#include <cstdint>
#include <optional>

#include "core/local_time.h"

namespace velmora::platform {

using LocalTime = core::LocalTime;

// Fixed readings: with a step, each counter or millisecond read advances by exactly that many
// ticks of 1/55 s; with a time of day, localTime always reports it.
struct ClockOverride {
    std::optional<float> step;
    std::optional<int> hour, minute, second;
};

// Takes the overrides (--step, --clock). Called once at start-up; calling it again restarts the
// deterministic counters.
void configureClock(const ClockOverride& clockOverride);

// Ticks per second of the high-resolution counter; 0 when there is none.
std::int64_t readCounterFrequency();

// The counter; false when it cannot be read.
bool readCounter(std::int64_t& count);

// Starts the millisecond clock again at 0; the main loop does so as it starts.
void restartMillisecondClock();

// Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
std::uint32_t readMillisecondClock();

LocalTime readLocalTime();

}  // namespace velmora::platform
