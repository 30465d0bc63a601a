// What the Wayland compositor offers the run, asked on a connection of our own before SDL's
// video starts, and the video driver chosen from it.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

struct WaylandOffer {
    bool reached = false;          // WAYLAND_DISPLAY named a compositor that answered
    bool seat = false;             // an input seat (wl_seat): keys and the pointer can reach us
    bool gammaControl = false;     // zwlr_gamma_control_manager_v1
    std::vector<std::string> outputs;  // output names (wl_output 4), "" where none is given
};

// Connects to the compositor WAYLAND_DISPLAY names (nothing reached without it) and lists its
// globals.
WaylandOffer probeWayland();

// The SDL video driver list for a run, from the environment and the compositor's offer.
struct VideoDriverChoice {
    std::string hint;     // SDL_HINT_VIDEODRIVER to set; empty: SDL's own choice or the user's
    std::string note;     // a line for the log when the route differs from the usual one
    std::string failure;  // non-empty: the run cannot start; said on standard error
};

// `userDrivers` is SDL_VIDEODRIVER (null when unset): the user's list wins, except that a
// Wayland driver is dropped where the compositor offers no seat (SDL's Wayland start-up does not
// survive that). Without it, a reachable compositor with a seat gets "wayland,x11"; one without
// a seat gets "x11" when DISPLAY is set, and the run cannot start otherwise.
VideoDriverChoice chooseVideoDriver(const char* userDrivers, bool waylandNamed, bool x11Named,
                                    const WaylandOffer& offer);

// chooseVideoDriver for this session's environment and compositor; sets SDL's driver hint from
// it unless the run cannot start.
VideoDriverChoice sessionVideoDriver();

// True when the SDL video driver running is Wayland's.
bool nativeWayland();

}  // namespace velmora::platform
