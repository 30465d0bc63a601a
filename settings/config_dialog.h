// The configuration mode: the "Options" dialog and its about box.
#pragma once

#include <string>

#include "core/run_mode.h"

namespace velmora::settings {

// Shows the dialog on gSettings until runMode leaves Configure; the dialog's own end sets it to
// Quit. False when it could not be shown (no display); the reason has been reported in a
// message box.
bool runConfigDialog(core::RunMode& runMode);

// Opens a web address with the desktop's default handler (xdg-open, started without a shell,
// the address as its one argument). Only http and https addresses are opened. Returns the
// child's process id, or -1 when nothing was started.
int openWebAddress(const std::string& url);

}  // namespace velmora::settings
