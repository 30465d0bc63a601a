// What the configuration dialog's events do to the settings and to its controls, kept apart
// from the toolkit so that it runs without a display.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace velmora::settings {

// The state the dialog's controls show.
struct DialogControls {
    int selectedMode = -1;  // list entry 0..9, -1 for none
    bool useDesktopSettings = false;
    bool modeListEnabled = true;
    int volumePosition = 0;  // sliders run 0..100
    bool volumeEnabled = true;  // the slider and its label
    bool enableMusic = false;
    int gammaPosition = 0;
    bool antialias = true;  // multisampled edges
    bool showFps = false;
    bool showTime = false;
    bool style12h = true;
    bool style24h = false;
    bool styleEnabled = true;  // both radio buttons
    bool exitOnMouseMove = false;
    // The interior list: the demo house (entry 0), then the installed interiors by name.
    std::vector<std::string> interiors;
    int interior = 0;
};

// Events of the dialog procedure. The *Clicked events of the three click-toggled check boxes
// and the radio buttons come after the toolkit has changed the control's own state.
enum class DialogEvent {
    CloseRequest,
    EnableMusicClicked,
    UseDesktopClicked,
    ShowTimeClicked,
    About,
    Visit,
    RestoreDefaults,
    Ok,
    Cancel,
};

// What the toolkit layer has to do after an event.
struct DialogOutcome {
    bool refreshControls = false;  // show `controls` again (enabled states, values)
    bool showAbout = false;
    bool openWebSite = false;
    bool quit = false;  // the mode ends (RunMode = Quit)
    bool saved = false;
};

// The ten entries of the video-mode list.
std::array<std::string, kFixedVideoModes> videoModeLabels();

// Settings -> controls.
void showSettings(const Settings& s, DialogControls& c);
// Controls -> settings (the desktop entry when it is in force or when no mode is selected).
void readControls(const DialogControls& c, Settings& s);
// One event of the dialog procedure.
DialogOutcome handleDialogEvent(DialogEvent event, DialogControls& c, Settings& s);

// Slider positions of the record's values, clamped to 0..100.
int volumeToPosition(float masterVolume);
int gammaToPosition(float gamma);

}  // namespace velmora::settings
