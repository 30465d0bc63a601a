// Gamma ramp on the run's SDL window.
#include "platform/gamma.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "platform/graphics_context.h"

namespace velmora::platform {

GammaRamp buildGammaRamp(double exponent)
{
    GammaRamp ramp{};
    for (int i = 0; i < 256; ++i) {
        double v = std::pow(static_cast<double>(i) / 256.0, exponent) * 65536.0;
        if (v < 0.0)
            v = 0.0;
        else if (v > 65535.0)
            v = 65535.0;
        const auto entry = static_cast<std::uint16_t>(v);
        ramp[i] = entry;
        ramp[256 + i] = entry;
        ramp[512 + i] = entry;
    }
    return ramp;
}

double estimateRampGamma(const GammaRamp& ramp)
{
    double total = 0.0;
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0.0;
        int count = 0;
        for (int j = 0; j < 256; ++j) {
            const std::uint16_t v = ramp[channel * 256 + j];
            if (v == 0)
                continue;
            // At j = 0 the denominator is -infinity: the entry adds 0 but still counts.
            if (j > 0)
                sum += std::log(v / 65536.0) / std::log(j / 256.0);
            ++count;
        }
        // 0 / 0 has no meaning as an exponent: a channel with no usable entry counts as linear,
        // so an unreadable ramp is put back as a neutral 1.0 and not as NaN.
        total += count > 0 ? sum / count : 1.0;
    }
    return total * (1.0 / 3.0);
}

void setGammaRamp(double exponent)
{
    // A daemon's window belongs to the daemon, and so does the display's ramp.
    if (!gGraphics.window || gGraphics.foreignWindow)
        return;
    const GammaRamp ramp = buildGammaRamp(exponent);
    SDL_SetWindowGammaRamp(gGraphics.window, ramp.data(), ramp.data() + 256, ramp.data() + 512);
}

double estimateGamma()
{
    GammaRamp ramp{};
    if (gGraphics.window && !gGraphics.foreignWindow)
        SDL_GetWindowGammaRamp(gGraphics.window, ramp.data(), ramp.data() + 256, ramp.data() + 512);
    return estimateRampGamma(ramp);
}

}  // namespace velmora::platform
