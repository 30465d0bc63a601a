// The digital clock: the local time as text (24-hour, or 12-hour with "a.m." and "p.m."), drawn
// in glyphs.
#include "overlay/clock_overlay.h"

#include "core/frame_clock.h"
#include "overlay/glyph_text.h"
#include "settings/settings.h"

namespace velmora::overlay {
namespace {

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

ClockText clockText(int hour, int minute, int second, bool clock24h)
{
    int h = hour;
    std::string suffix;
    if (!clock24h) {
        suffix = " a.m.";
        // Noon stays 12 and takes " p.m."; 13:05:09 becomes "1:05:09 p.m.".
        if (h >= 12) {
            if (h > 12)
                h -= 12;
            suffix = " p.m.";
        }
    }
    std::string hourText = clock24h ? twoDigits(h) : std::to_string(h);
    return {hourText + ":" + twoDigits(minute) + ":" + twoDigits(second) + suffix,
            clock24h ? 0.64f : 0.5f, -0.92f};
}

void drawClock(float alpha)
{
    const auto& now = core::gFrameClock.localTime;
    ClockText clock = clockText(now.hour, now.minute, now.second, settings::gSettings.clock24h);
    drawGlyphText(clock.x, clock.y, clock.text, alpha);
}

}  // namespace velmora::overlay
