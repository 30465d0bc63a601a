// Start-up phase marks on the wall clock.
#include "platform/startup_phases.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace velmora::platform {

namespace {

// Keeps named wall-clock times in a fixed array in the order they were first marked, and prints
// them as one JSON object. Names are held as pointers, so each string must outlive the last use of
// the marks.
struct Mark {
    const char* name = nullptr;
    double unixMs = 0.0;
};

constexpr std::size_t kMaxMarks = 16;
std::array<Mark, kMaxMarks> gMarks;
std::size_t gMarkCount = 0;

}  // namespace

void markStartupPhase(const char* name)
{
    // The clock is read before the search, so the lookup does not delay the recorded time.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    for (std::size_t i = 0; i < gMarkCount; ++i)
        if (std::strcmp(gMarks[i].name, name) == 0)
            return;
    // Once 16 marks are stored, further names are dropped silently.
    if (gMarkCount < kMaxMarks)
        gMarks[gMarkCount++] = {name, ms};
}

std::string startupPhasesJson()
{
    std::string out = "{";
    char number[64];
    for (std::size_t i = 0; i < gMarkCount; ++i) {
        std::snprintf(number, sizeof number, "%.3f", gMarks[i].unixMs);
        out += (i ? ", \"" : "\"") + std::string(gMarks[i].name) + "\": " + number;
    }
    return out + "}";
}

}  // namespace velmora::platform
