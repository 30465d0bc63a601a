// Clock readings for the frame clock and the clock displays: steady clock, local time, or the
// deterministic values of --step / --clock.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>


namespace velmora::platform {

namespace {

// Deterministic counter: 55 000 000 ticks per second, so one step tick of 1/55 s is exactly
// 1 000 000 counter ticks and the frame clock's raw step comes out as the step itself.
constexpr std::int64_t kFixedFrequency = 55'000'000;

ClockOverride gOverride;
// Reads since the start; the readings are computed from these counts, so they never drift.
std::int64_t gCounterReads = 0;
std::int64_t gMillisReads = 0;
std::int64_t gMillisStart = -1;

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void configureClock(const ClockOverride& clockOverride)
{
    gOverride = clockOverride;
    gCounterReads = 0;
    gMillisReads = 0;
    gMillisStart = steadyNanoseconds();
}

void restartMillisecondClock()
{
    gMillisReads = 0;
    gMillisStart = steadyNanoseconds();
}

std::int64_t readCounterFrequency()
{
    return gOverride.step ? kFixedFrequency : 1'000'000'000;
}

bool readCounter(std::int64_t& count)
{
    if (gOverride.step) {
        // Each read is one frame later by the fixed step.
        ++gCounterReads;
        count = std::llround(static_cast<double>(gCounterReads) * static_cast<double>(*gOverride.step) * 1'000'000.0);
        return true;
    }
    count = steadyNanoseconds();
    return true;
}

std::uint32_t readMillisecondClock()
{
    if (gOverride.step) {
        ++gMillisReads;
        const double millis = static_cast<double>(gMillisReads) * static_cast<double>(*gOverride.step) * 1000.0 / 55.0;
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(millis + 1e-6));
    }
    // Counted from the clock's configuration, so the seconds stay small and exact as floats
    // and the first frame-rate window really spans a second.
    const std::int64_t now = steadyNanoseconds();
    if (gMillisStart < 0)
        gMillisStart = now;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>((now - gMillisStart) / 1'000'000));
}

LocalTime readLocalTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);

    LocalTime time;
    time.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    time.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    time.day = static_cast<std::uint16_t>(parts.tm_mday);
    time.hour = static_cast<std::uint16_t>(parts.tm_hour);
    time.minute = static_cast<std::uint16_t>(parts.tm_min);
    time.second = static_cast<std::uint16_t>(parts.tm_sec);
    time.millisecond = static_cast<std::uint16_t>(
        duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    if (gOverride.hour) {
        time.hour = static_cast<std::uint16_t>(*gOverride.hour);
        time.minute = static_cast<std::uint16_t>(gOverride.minute.value_or(0));
        time.second = static_cast<std::uint16_t>(gOverride.second.value_or(0));
        time.millisecond = 0;
    }
    return time;
}

}  // namespace velmora::platform
