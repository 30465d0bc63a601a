// Marks of the start-up's phases on the wall clock (milliseconds since the epoch, microsecond
// resolution), so that a measurement started before exec can place each phase against its own
// start: the program's entry, SDL's video, the window, the GL context, the loaded scene and the
// first finished frame. Recording is a clock read and a store; nothing allocates.
#pragma once

#include <string>

namespace velmora::platform {

// Records the named phase as ending now; a name marked again keeps its first time.
void markStartupPhase(const char* name);

// {"main": 1735689600123.456, ...} in the order marked; {} before any mark.
std::string startupPhasesJson();

}  // namespace velmora::platform
