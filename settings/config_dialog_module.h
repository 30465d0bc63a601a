// The dialog module's one entry, as the program looks it up.
#pragma once

#include "core/run_mode.h"

namespace velmora::settings {

inline constexpr const char* kConfigDialogModule = "velmora-dialog.so";
inline constexpr const char* kConfigDialogEntry = "velmoraRunConfigDialog";

// runConfigDialog (config_dialog.h) behind a C name.
using ConfigDialogEntry = bool (*)(core::RunMode* runMode);

}  // namespace velmora::settings
