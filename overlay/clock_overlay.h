// The digital clock near the bottom right of the screen.
#pragma once

#include <string>

namespace velmora::overlay {

struct ClockText {
    std::string text;
    float x;  // centre of the first glyph
    float y;
};

// The clock's text and position for a time of day in 24-hour or 12-hour style.
ClockText clockText(int hour, int minute, int second, bool clock24h);

// Draws the clock for localTime and the clock24h setting, inside the overlay pass.
void drawClock(float alpha = 1.0f);

}  // namespace velmora::overlay
