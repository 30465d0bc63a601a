// The display's gamma ramp during the run: a power curve set at start, and the exponent of the
// ramp found before it, estimated so that it can be put back at the end.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::platform {

// Red, green and blue tables of 256 entries each, in that order.
using GammaRamp = std::array<std::uint16_t, 768>;

// Entry i of every channel: (i / 256)^exponent * 65536, clamped to 0..65535 and truncated.
GammaRamp buildGammaRamp(double exponent);

// Mean over the channels of each channel's mean ln(v / 65536) / ln(j / 256) over its non-zero
// entries. A channel without any non-zero entry has no estimate; such a ramp reads as 1.0.
double estimateRampGamma(const GammaRamp& ramp);

// Sets the ramp for the exponent on the run's window; a refusal is ignored.
void setGammaRamp(double exponent);

// The estimated exponent of the window's current ramp (a zero ramp when unreadable).
double estimateGamma();

}  // namespace velmora::platform
