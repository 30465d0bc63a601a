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

const char* runModeName(RunMode mode);

}  // namespace velmora::app
