// The compositor's globals through libwayland-client, and the video driver choice.
#include "platform/wayland_session.h"

#include <SDL2/SDL.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace velmora::platform {

namespace {

// Finds out what a Wayland compositor offers and picks the SDL video driver from that. A probe
// opens a short connection of its own, and the registry callbacks fill one Probe on the stack
// during two round trips; the offer in it is returned by value once the connection is closed. The
// choice is a separate step that works on its arguments alone, and the session function feeds it
// the environment and the offer, then passes a hint to SDL unless the choice holds a failure. That
// has to happen before SDL's video starts.
struct Probe {
    WaylandOffer offer;
    // Runs in step with offer.outputs: index i in both is the same output, so an entry must be
    // added to both together.
    std::vector<wl_output*> outputs;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t)
{
}
void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int32_t) {}
void outputDescription(void*, wl_output*, const char*) {}

void outputName(void* data, wl_output* output, const char* name)
{
    auto* probe = static_cast<Probe*>(data);
    for (std::size_t i = 0; i < probe->outputs.size(); ++i)
        if (probe->outputs[i] == output)
            probe->offer.outputs[i] = name ? name : "";
}

// Each event a bound output can send needs a handler, even an empty one: libwayland aborts the
// process on an event whose slot is null.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale, outputName,
                                            outputDescription};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* probe = static_cast<Probe*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        probe->offer.seat = true;
    } else if (std::strcmp(interface, "zwlr_gamma_control_manager_v1") == 0) {
        // Only noted here; the manager is not bound, so the probe takes no gamma control.
        probe->offer.gammaControl = true;
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // Version 4 names the output; older ones leave the name empty.
        const uint32_t bound = version < 4 ? version : 4;
        auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound));
        probe->outputs.push_back(output);
        probe->offer.outputs.emplace_back();
        // The name event exists from version 4 on, so an older output has nothing to listen for.
        if (bound >= 4)
            wl_output_add_listener(output, &kOutputListener, probe);
    }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemove};

// A variable set to the empty string counts as unset.
bool named(const char* value)
{
    return value && *value;
}

}  // namespace

WaylandOffer probeWayland()
{
    Probe probe;
    // Without this check a null name would make libwayland try its default socket, "wayland-0",
    // when the variable is unset.
    if (!named(std::getenv("WAYLAND_DISPLAY")))
        return probe.offer;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return probe.offer;
    wl_registry* registry = wl_display_get_registry(display);
    // Must precede the round trips, which dispatch the globals to this listener.
    wl_registry_add_listener(registry, &kRegistryListener, &probe);
    // The first round trip brings the globals, the second the outputs' names.
    probe.offer.reached = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    // The proxies belong to the connection, so they go before it is closed.
    for (wl_output* output : probe.outputs)
        wl_output_destroy(output);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return probe.offer;
}

VideoDriverChoice chooseVideoDriver(const char* userDrivers, bool waylandNamed, bool x11Named,
                                    const WaylandOffer& offer)
{
    VideoDriverChoice choice;
    // Needs an answer from the compositor: one that could not be reached is not taken for one
    // without a seat.
    const bool noSeat = waylandNamed && offer.reached && !offer.seat;
    if (named(userDrivers)) {
        if (!noSeat)
            return choice;
        // The user's list less its Wayland entry.
        std::stringstream list(userDrivers);
        std::string entry, kept;
        bool dropped = false;
        // "x11,wayland,,kmsdrm" gives kept = "x11,kmsdrm": empty entries vanish, and only an exact
        // "wayland" is dropped.
        while (std::getline(list, entry, ','))
            if (entry == "wayland")
                dropped = true;
            else if (!entry.empty())
                kept += (kept.empty() ? "" : ",") + entry;
        if (!dropped)
            return choice;
        if (kept.empty()) {
            choice.failure = "the Wayland compositor offers no input seat (wl_seat), so no key or click could "
                             "end the run; SDL_VIDEODRIVER names no other driver";
            return choice;
        }
        choice.hint = kept;
        choice.note = "Wayland: the compositor offers no input seat; video driver " + kept;
        return choice;
    }
    // An empty choice leaves the driver to SDL.
    if (!waylandNamed || !offer.reached)
        return choice;
    if (offer.seat) {
        // The compositor's own client: its focus, its sizes, its gamma; X11 where SDL has no
        // Wayland driver.
        choice.hint = "wayland,x11";
        return choice;
    }
    if (x11Named) {
        choice.hint = "x11";
        choice.note = "Wayland: the compositor offers no input seat; drawing through X11";
        return choice;
    }
    choice.failure = "the Wayland compositor offers no input seat (wl_seat), so no key or click could end the "
                     "run, and DISPLAY is not set for an X11 route";
    return choice;
}

VideoDriverChoice sessionVideoDriver()
{
    const bool waylandNamed = named(std::getenv("WAYLAND_DISPLAY"));
    const WaylandOffer offer = waylandNamed ? probeWayland() : WaylandOffer{};
    VideoDriverChoice choice =
        chooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), waylandNamed, named(std::getenv("DISPLAY")), offer);
    if (choice.failure.empty() && !choice.hint.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.hint.c_str());
    return choice;
}

bool nativeWayland()
{
    // Null until SDL's video has started, which gives false.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

}  // namespace velmora::platform
