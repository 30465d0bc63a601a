// The local wall-clock date and time as one frame samples it.
#pragma once

#include <cstdint>

namespace velmora::core {

// In the order the clock readers expect.
struct LocalTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};

}  // namespace velmora::core
