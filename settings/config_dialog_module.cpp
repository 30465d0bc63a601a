// The dialog module's entry.
#include "settings/config_dialog_module.h"

#include "settings/config_dialog.h"

// The pointer becomes a reference here, so the caller must pass a live RunMode.
extern "C" __attribute__((visibility("default"))) bool velmoraRunConfigDialog(velmora::core::RunMode* runMode)
{
    return velmora::settings::runConfigDialog(*runMode);
}
