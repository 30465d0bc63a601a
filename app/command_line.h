// The screensaver command line: which mode to run, and the parent window of the preview.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/run_mode.h"

namespace velmora::app {

using core::RunMode;

// Parent window handle from "/p N" or "/c N"; 0 when the command line gives none.
extern std::uint32_t gParentWindow;

// Reads the full command line, leading file name included, and returns the mode. "/p" and "/c"
// store the parent window handle in gParentWindow.
RunMode parseCommandLine(std::string_view text);

// The mode to run: the command line's, except that a daemon's or locker's window (-root,
// -window-id, XSCREENSAVER_WINDOW) with no switch at all is a run. An explicit "/c" configures.
RunMode chooseRunMode(std::string_view text, bool daemonWindow);

const char* runModeName(RunMode mode);

}  // namespace velmora::app
