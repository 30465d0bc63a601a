// The user-settings record: built-in values, the defaults text, the per-user store.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::settings {

struct VideoMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

constexpr int kVideoModeCapacity = 20;
constexpr int kFixedVideoModes = 10;  // entries 0..9, the dialog's list
constexpr int kDesktopMode = 10;      // the desktop entry

struct Settings {
    std::array<VideoMode, kVideoModeCapacity> videoModes{};
    std::int32_t currentMode = 0;
    float gamma = 3.0f;  // 0..4, 3 is neutral
    bool showFps = false;
    bool showTime = true;
    bool exitOnMouseMove = true;
    bool soundEnabled = false;
    bool musicEnabled = false;
    float musicVolume = 1.0f;
    float masterVolume = 1.0f;  // 0..100
    bool useDesktopMode = true;
    bool clock24h = false;
    std::uint32_t interior = 0;  // key of the chosen installed interior (core/interiors.h); 0: the demo house
    bool antialias = true;       // multisampled edges where the driver offers them ("Antialias:")
};

extern Settings gSettings;

// The ten fixed video modes, in the order of the dialog's list.
extern const std::array<VideoMode, kFixedVideoModes> kFixedVideoModeTable;

// Built-in values (the fixed modes, entries 10..19 zero).
void initSettings(Settings& s);
void initSettings();

// Store -> record; on a first start (no store or no "Resolution:") the defaults are applied and
// saved. Then the desktop entry is filled when it is in force or when currentMode is unusable.
void loadSettings(Settings& s);
void loadSettings();

// Defaults table -> record (also "Restore Defaults"); the desktop entry is not filled.
void applyDefaults(Settings& s);
void applyDefaults();

// Record -> store, all eleven values in one atomic write.
void saveSettings(const Settings& s);
void saveSettings();

// videoModes[10] = the primary screen's size with 16 bits per pixel, currentMode = 10.
void fillDesktopEntry(Settings& s);

// After loading: the desktop entry when useDesktopMode is set, and also when currentMode lies
// outside 0..9 (a hand-edited store), since only entries 0..9 hold a usable mode otherwise.
void resolveVideoMode(Settings& s);

// The mode the full-screen run uses.
const VideoMode& currentVideoMode(const Settings& s);

}  // namespace velmora::settings
