// The display's gamma ramp during the run: the user's power curve applied on top of the ramp
// found at start (a calibration or night-light ramp stays in force), and the exponent of the
// ramp found, estimated for the log.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct SDL_Window;

namespace velmora::platform {

// Red, green and blue tables of 256 entries each, in that order.
using GammaRamp = std::array<std::uint16_t, 768>;

// Entry i of every channel: (i / 256)^exponent * 65536, clamped to 0..65535 and truncated.
GammaRamp buildGammaRamp(double exponent);

// Mean over the channels of each channel's mean ln(v / 65536) / ln(j / 256) over its non-zero
// entries. A channel without any non-zero entry has no estimate; such a ramp reads as 1.0.
double estimateRampGamma(const GammaRamp& ramp);

// A channel of `size` entries as `newSize` entries: first to first, last to last, linear between.
std::vector<std::uint16_t> resampleChannel(const std::uint16_t* entries, int size, int newSize);

// The channel `found` (any size) with the power curve for `exponent` applied before it: entry k
// is `found` read at the curve's value for k (the curve of buildGammaRamp, resampled to the
// channel's size), interpolated linearly. A linear `found` gives the curve itself.
std::vector<std::uint16_t> composeChannel(const std::vector<std::uint16_t>& found, double exponent);

// The exponent that leaves the display as it is: nothing is set for it.
bool isNeutralExponent(double exponent);

// Takes the gamma of the screen the window shows on: reads and keeps the ramp of each of its
// CRTCs. Where the display has no RandR gamma (not X11, no RandR 1.2, no ramps) it logs that once
// and returns false; nothing is changed then.
bool takeDisplayGamma(SDL_Window* window);

// Applies the exponent on every CRTC taken, composed with the ramp each one had (composeChannel);
// a refusal is ignored. True when a ramp was set: not for the neutral exponent, nor without a
// taken display.
bool setGammaRamp(double exponent);

// The mean estimated exponent of the ramps found when the display was taken (a zero ramp when
// there are none).
double estimateGamma();

// Puts back the ramps found when the display was taken, entry for entry, if a ramp was set, and
// lets the display go; nothing when none is taken.
void restoreDisplayGamma();

}  // namespace velmora::platform
