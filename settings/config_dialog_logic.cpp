// The dialog procedure's table, on plain state.
#include "settings/config_dialog_logic.h"

#include "core/interiors.h"

#include <cmath>

namespace velmora::settings {

namespace {

// Both bounds are checked before the cast, since converting a NaN or a float outside the int range
// is undefined behaviour. A value of 74.9 gives 74.
int clampPosition(float value)
{
    if (!(value > 0.0f))  // NaN and negatives
        return 0;
    if (value >= 100.0f)
        return 100;
    return static_cast<int>(value);  // truncated toward zero
}

}  // namespace

std::array<std::string, kFixedVideoModes> videoModeLabels()
{
    std::array<std::string, kFixedVideoModes> labels;
    for (int i = 0; i < kFixedVideoModes; ++i) {
        const VideoMode& m = kFixedVideoModeTable[i];
        labels[i] = std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                    std::to_string(m.bitsPerPixel);
    }
    return labels;
}

int volumeToPosition(float masterVolume)
{
    return clampPosition(masterVolume);
}

int gammaToPosition(float gamma)
{
    // Maps gamma 0..4 onto the slider's 0..100: gamma 3 gives 75, and readControls multiplies by
    // 0.04 to come back to 3.
    return clampPosition(gamma * 25.0f);
}

void showSettings(const Settings& s, DialogControls& c)
{
    // The desktop entry (10) has no line in the ten-entry list, so it shows as no selection, like
    // an index out of range.
    c.selectedMode = s.currentMode >= 0 && s.currentMode < kFixedVideoModes ? s.currentMode : -1;
    c.showFps = s.showFps;
    c.showTime = s.showTime;
    c.exitOnMouseMove = s.exitOnMouseMove;
    c.antialias = s.antialias;
    c.style24h = s.clock24h;
    c.style12h = !s.clock24h;
    c.enableMusic = s.musicEnabled;
    c.useDesktopSettings = s.useDesktopMode;
    c.volumePosition = volumeToPosition(s.masterVolume);
    c.gammaPosition = gammaToPosition(s.gamma);
    c.volumeEnabled = s.musicEnabled;
    c.modeListEnabled = !s.useDesktopMode;
    c.styleEnabled = s.showTime;
    c.interiors = core::installedInteriors();
    c.interior = 0;
    // Entry 0 is the demo house, so interiors[i] is list entry i + 1. A stored key that matches no
    // installed interior leaves entry 0 selected, and a later OK then stores key 0.
    for (std::size_t i = 0; i < c.interiors.size(); ++i)
        if (core::interiorKey(c.interiors[i]) == s.interior)
            c.interior = int(i) + 1;
}

void readControls(const DialogControls& c, Settings& s)
{
    s.useDesktopMode = c.useDesktopSettings;
    // Tests the flag just copied from the controls, so that assignment has to come first.
    // fillDesktopEntry also sets currentMode to 10.
    if (s.useDesktopMode || c.selectedMode < 0 || c.selectedMode >= kFixedVideoModes)
        fillDesktopEntry(s);  // no selection: the desktop entry rather than an unusable index
    else
        s.currentMode = c.selectedMode;
    s.showFps = c.showFps;
    s.clock24h = c.style24h;
    s.showTime = c.showTime;
    s.exitOnMouseMove = c.exitOnMouseMove;
    s.antialias = c.antialias;
    s.musicEnabled = c.enableMusic;
    // DialogControls has no field for these two, so each OK resets them whatever the record held.
    s.soundEnabled = false;
    s.musicVolume = 0.0f;
    s.masterVolume = static_cast<float>(c.volumePosition);
    s.gamma = static_cast<float>(c.gammaPosition) * 0.04f;
    // Undoes the shift by one from showSettings: entry 2 is interiors[1]. Entry 0 or one past the
    // list gives key 0.
    const bool installed = c.interior > 0 && std::size_t(c.interior) <= c.interiors.size();
    s.interior = installed ? core::interiorKey(c.interiors[std::size_t(c.interior) - 1]) : 0;
}

// The three click events flip the record at once instead of reading the check box, so record and
// box must agree before the click. The store is written only on OK; Cancel ends the dialog without
// undoing changes already made to the record.
DialogOutcome handleDialogEvent(DialogEvent event, DialogControls& c, Settings& s)
{
    DialogOutcome out;
    switch (event) {
    case DialogEvent::CloseRequest:
    case DialogEvent::Cancel:
        out.quit = true;
        break;
    case DialogEvent::EnableMusicClicked:
        s.musicEnabled = !s.musicEnabled;
        c.volumeEnabled = s.musicEnabled;
        out.refreshControls = true;
        break;
    case DialogEvent::UseDesktopClicked:
        s.useDesktopMode = !s.useDesktopMode;
        c.modeListEnabled = !s.useDesktopMode;
        out.refreshControls = true;
        break;
    case DialogEvent::ShowTimeClicked:
        s.showTime = !s.showTime;
        c.styleEnabled = s.showTime;
        out.refreshControls = true;
        break;
    case DialogEvent::About:
        out.showAbout = true;
        break;
    case DialogEvent::Visit:
        out.openWebSite = true;
        break;
    case DialogEvent::RestoreDefaults:
        // Changes the record first, then copies it to the controls; nothing reaches the store
        // until OK.
        applyDefaults(s);
        showSettings(s, c);
        out.refreshControls = true;
        break;
    case DialogEvent::Ok:
        // Must run before the save, which writes the record and knows nothing of the controls.
        readControls(c, s);
        saveSettings(s);
        out.saved = true;
        out.quit = true;
        break;
    }
    return out;
}

}  // namespace velmora::settings
