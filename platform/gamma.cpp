// The display's gamma ramps through XRandR: every CRTC of the window's screen.
#include "platform/gamma.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"

// X11 last: its macros (None, Status) clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace velmora::platform {

// Bends the gamma ramps of an X11 screen by an exponent and puts them back afterwards. Taking the
// display saves the ramps of each usable CRTC over a separate X connection; setting composes the
// exponent's curve with those saved ramps, and restoring writes them back and closes the
// connection. The pure helpers work on a 256-entry curve per channel or resample it to a CRTC's
// own size. Here entry i is (i / 256) ^ exponent * 65536, clamped to 16 bits: with exponent 2,
// entry 128 is 16384.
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

// Inverts buildGammaRamp: each nonzero entry gives the exponent log(v / 65536) / log(j / 256),
// averaged per channel and then over the three channels. For entry 128 holding 16384 that is
// log(0.25) / log(0.5) = 2. Zero entries are left out because their logarithm is infinite.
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

// Stretches or shrinks one channel to newSize entries. From 3 entries to 5, k = 1 falls at 1 * 2 /
// 4 = 0.5, halfway between entries 0 and 1. An empty source gives zeros.
std::vector<std::uint16_t> resampleChannel(const std::uint16_t* entries, int size, int newSize)
{
    std::vector<std::uint16_t> out(newSize > 0 ? newSize : 0, 0);
    if (size <= 0 || newSize <= 0)
        return out;
    for (int k = 0; k < newSize; ++k) {
        // Both ends map onto each other; between them the entries are interpolated linearly.
        const double position = newSize > 1 ? static_cast<double>(k) * (size - 1) / (newSize - 1) : 0.0;
        const int below = static_cast<int>(position);
        // The last position has no upper neighbour, so it is paired with itself.
        const int above = std::min(below + 1, size - 1);
        const double t = position - below;
        out[k] = static_cast<std::uint16_t>(std::lround(entries[below] * (1.0 - t) + entries[above] * t));
    }
    return out;
}

// Puts the exponent's curve in front of the ramp that was found, so a calibration in that ramp is
// kept: the curve's value selects a place in the found ramp, which gives the output. With 256
// entries, exponent 2 and k = 128, the curve gives 16384, which is position 63.75, so the result
// lies between found[63] and found[64].
std::vector<std::uint16_t> composeChannel(const std::vector<std::uint16_t>& found, double exponent)
{
    const int size = static_cast<int>(found.size());
    // A position needs at least two entries to lie between; a shorter channel is returned as it
    // is.
    if (size < 2)
        return found;
    const GammaRamp curve = buildGammaRamp(exponent);
    const std::vector<std::uint16_t> wanted = resampleChannel(curve.data(), 256, size);
    std::vector<std::uint16_t> out(size);
    for (int k = 0; k < size; ++k) {
        const double position = wanted[k] / 65535.0 * (size - 1);
        const int below = std::min(static_cast<int>(position), size - 1);
        const int above = std::min(below + 1, size - 1);
        const double t = position - below;
        out[k] = static_cast<std::uint16_t>(std::lround(found[below] * (1.0 - t) + found[above] * t));
    }
    return out;
}

// The tolerance lets an exponent that came out of floating-point arithmetic still count as 1.
bool isNeutralExponent(double exponent)
{
    return std::abs(exponent - 1.0) < 1e-6;
}

namespace {

// The screen's CRTCs and the ramps they had when the run took them.
struct CrtcRamp {
    RRCrtc crtc = 0;
    int size = 0;
    std::vector<std::uint16_t> red, green, blue;
};

// The state from take to restore; an empty saved list means there is nothing to estimate or set.
struct DisplayGamma {
    Display* display = nullptr;
    std::vector<CrtcRamp> saved;
    bool set = false;  // a ramp of ours is in place
} gGamma;

// Forgets the saved ramps as well as closing the connection, so restoring must write them back
// first.
void releaseConnection()
{
    if (gGamma.display)
        XCloseDisplay(gGamma.display);
    gGamma = {};
}

}  // namespace

bool takeDisplayGamma(SDL_Window* window)
{
    releaseConnection();
    SDL_SysWMinfo info;
    // SDL checks this version to know which layout of the struct the caller was built with, so it
    // is filled in before the query.
    SDL_VERSION(&info.version);
    const bool x11 = window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // CRTCs and their own gamma ramps came with RandR 1.2, so an older version is turned away.
    if (x11 && (gGamma.display = XOpenDisplay(nullptr)) &&
        XRRQueryExtension(gGamma.display, &eventBase, &errorBase) &&
        XRRQueryVersion(gGamma.display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2))) {
        XWindowAttributes attributes{};
        XRRScreenResources* resources = nullptr;
        if (XGetWindowAttributes(gGamma.display, info.info.x11.window, &attributes))
            resources = XRRGetScreenResourcesCurrent(gGamma.display, attributes.root);
        for (int i = 0; resources && i < resources->ncrtc; ++i) {
            CrtcRamp ramp;
            ramp.crtc = resources->crtcs[i];
            ramp.size = XRRGetCrtcGammaSize(gGamma.display, ramp.crtc);
            XRRCrtcGamma* gamma = ramp.size > 1 ? XRRGetCrtcGamma(gGamma.display, ramp.crtc) : nullptr;
            if (!gamma)
                continue;
            // Later copies rely on each saved channel having exactly size entries, so a ramp of
            // another length is not kept.
            if (gamma->size == ramp.size) {
                ramp.red.assign(gamma->red, gamma->red + ramp.size);
                ramp.green.assign(gamma->green, gamma->green + ramp.size);
                ramp.blue.assign(gamma->blue, gamma->blue + ramp.size);
                gGamma.saved.push_back(std::move(ramp));
            }
            XRRFreeGamma(gamma);
        }
        if (resources)
            XRRFreeScreenResources(resources);
    }
    if (gGamma.saved.empty()) {
        releaseConnection();
        core::gLog.writeLine("No RandR gamma on this display: the gamma ramp stays as it is");
        return false;
    }
    return true;
}

bool setGammaRamp(double exponent)
{
    if (!gGamma.display || isNeutralExponent(exponent))
        return false;
    // Composes from the saved ramps and not from what is now in place, so a second call replaces
    // the first exponent and does not add to it.
    for (const CrtcRamp& crtc : gGamma.saved) {
        XRRCrtcGamma* gamma = XRRAllocGamma(crtc.size);
        if (!gamma)
            continue;
        const std::vector<std::uint16_t>* found[] = {&crtc.red, &crtc.green, &crtc.blue};
        unsigned short* targets[] = {gamma->red, gamma->green, gamma->blue};
        for (int c = 0; c < 3; ++c) {
            const std::vector<std::uint16_t> entries = composeChannel(*found[c], exponent);
            std::copy(entries.begin(), entries.end(), targets[c]);
        }
        XRRSetCrtcGamma(gGamma.display, crtc.crtc, gamma);
        XRRFreeGamma(gamma);
    }
    XSync(gGamma.display, False);
    gGamma.set = true;
    return true;
}

double estimateGamma()
{
    // The all-zero ramp has no usable entry, so this comes out as the neutral 1.0.
    if (gGamma.saved.empty())
        return estimateRampGamma(GammaRamp{});
    double sum = 0.0;
    for (const CrtcRamp& crtc : gGamma.saved) {
        GammaRamp ramp{};
        const std::vector<std::uint16_t>* channels[] = {&crtc.red, &crtc.green, &crtc.blue};
        for (int c = 0; c < 3; ++c) {
            // CRTC ramps may have any size, while the estimate expects 256 entries per channel.
            const std::vector<std::uint16_t> entries = resampleChannel(channels[c]->data(), crtc.size, 256);
            std::copy(entries.begin(), entries.end(), ramp.begin() + c * 256);
        }
        sum += estimateRampGamma(ramp);
    }
    return sum / static_cast<double>(gGamma.saved.size());
}

void restoreDisplayGamma()
{
    if (!gGamma.display)
        return;
    for (const CrtcRamp& crtc : gGamma.saved) {
        // If no ramp was set, nothing is written and only the connection is closed.
        XRRCrtcGamma* gamma = gGamma.set ? XRRAllocGamma(crtc.size) : nullptr;
        if (!gamma)
            continue;
        std::copy(crtc.red.begin(), crtc.red.end(), gamma->red);
        std::copy(crtc.green.begin(), crtc.green.end(), gamma->green);
        std::copy(crtc.blue.begin(), crtc.blue.end(), gamma->blue);
        XRRSetCrtcGamma(gGamma.display, crtc.crtc, gamma);
        XRRFreeGamma(gamma);
    }
    XSync(gGamma.display, False);
    releaseConnection();
}

}  // namespace velmora::platform
