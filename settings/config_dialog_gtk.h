// The GTK side of the configuration dialog: its widgets, for the dialog code and its tests.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "core/run_mode.h"
#include "settings/config_dialog_logic.h"

namespace velmora::settings {

struct ConfigDialogUi {
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    GtkWidget* modeList = nullptr;
    GtkWidget* useDesktop = nullptr;
    GtkWidget* volumeLabel = nullptr;
    GtkWidget* volume = nullptr;
    GtkWidget* enableMusic = nullptr;
    GtkWidget* gammaLabel = nullptr;
    GtkWidget* gamma = nullptr;
    GtkWidget* antialias = nullptr;
    GtkWidget* showFps = nullptr;
    GtkWidget* showTime = nullptr;
    GtkWidget* style12h = nullptr;
    GtkWidget* style24h = nullptr;
    GtkWidget* exitOnMouseMove = nullptr;
    GtkWidget* visit = nullptr;
    GtkWidget* about = nullptr;
    GtkWidget* restoreDefaults = nullptr;
    GtkWidget* ok = nullptr;
    GtkWidget* cancel = nullptr;
    GtkWidget* interiorList = nullptr;  // the demo house, then the installed interiors
    GtkWidget* picture = nullptr;  // GtkImage, or an empty GtkDrawingArea without the resource

    GtkWidget* aboutWindow = nullptr;
    GtkWidget* aboutOk = nullptr;
    GtkWidget* aboutLines[7] = {};
    GtkWidget* aboutPicture = nullptr;

    DialogControls controls;
    core::RunMode* runMode = nullptr;  // the caller's run mode; the dialog's end sets Quit
    bool syncing = false;  // widgets are being set from `controls`; their signals are ignored
};

// runConfigDialog with a hook called once the dialog is on screen (tests drive it from there).
bool runConfigDialog(core::RunMode& runMode, const std::function<void(ConfigDialogUi&)>& onShown);

}  // namespace velmora::settings
