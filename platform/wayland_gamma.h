// The outputs' gamma tables through the compositor's gamma control (wlroots compositors:
// zwlr_gamma_control_manager_v1), on a connection of the run's own. The compositor puts each
// output's table back when its control is destroyed, or when the run's connection closes, so
// even a run that crashes leaves the outputs as they were.
#pragma once

#include <string>

namespace velmora::platform {

// Connects to the compositor WAYLAND_DISPLAY names and takes a gamma control for every output.
// False when it offers none, or no output has a gamma table; `why` then says so for the log.
bool takeWaylandGamma(std::string& why);

// Sets the power curve for the exponent (the ramp of buildGammaRamp, resampled to each table's
// size) on every output taken. True when at least one output accepted it.
bool setWaylandGamma(double exponent);

// How many outputs hold a gamma control now.
int waylandGammaOutputs();

// Destroys the controls and the connection: the compositor restores its tables.
void releaseWaylandGamma();

}  // namespace velmora::platform
