// The settings record and its persistence in the per-user store.
#include "settings/settings.h"

#include "platform/display_info.h"
#include "settings/defaults.h"
#include "settings/registry_store.h"

namespace velmora::settings {

Settings gSettings;

const std::array<VideoMode, kFixedVideoModes> kFixedVideoModeTable = {{
    {800, 600, 16}, {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 16},
    {1280, 1024, 32}, {1152, 864, 16}, {1152, 864, 32}, {1600, 1200, 16}, {1600, 1200, 32},
}};

namespace {

// A stored float: truncated toward zero; negative and out-of-range values clamp to the
// unsigned 32-bit range instead of wrapping.
std::uint32_t floatToDword(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

void initSettings(Settings& s)
{
    s = Settings{};
    for (int i = 0; i < kFixedVideoModes; ++i)
        s.videoModes[i] = kFixedVideoModeTable[i];
}

void initSettings()
{
    initSettings(gSettings);
}

void fillDesktopEntry(Settings& s)
{
    platform::DisplaySize size = platform::primaryDisplaySize();
    s.videoModes[kDesktopMode] = {size.width, size.height, 16};
    s.currentMode = kDesktopMode;
}

void resolveVideoMode(Settings& s)
{
    if (s.useDesktopMode || s.currentMode < 0 || s.currentMode >= kFixedVideoModes)
        fillDesktopEntry(s);
}

void loadSettings(Settings& s)
{
    std::optional<StoreValues> store = readStore();
    auto find = [&](std::string_view name) -> std::optional<std::uint32_t> {
        if (store)
            for (const auto& [n, v] : *store)
                if (n == name)
                    return v;
        return std::nullopt;
    };
    if (!find("Resolution:")) {
        applyDefaults(s);
        saveSettings(s);
    } else {
        auto dword = [&](std::string_view name) { return find(name).value_or(0); };
        s.currentMode = static_cast<std::int32_t>(dword("Resolution:"));
        s.gamma = static_cast<float>(dword("Gamma:"));
        s.showFps = dword("Fps:") != 0;
        s.showTime = dword("Clock:") != 0;
        s.exitOnMouseMove = dword("ExitMM:") != 0;
        s.soundEnabled = dword("Enable sound:") != 0;
        s.musicEnabled = dword("Enable music:") != 0;
        s.musicVolume = static_cast<float>(dword("Music volume:"));
        s.masterVolume = static_cast<float>(dword("Sound volume:"));
        s.useDesktopMode = dword("Usemon:") != 0;
        s.clock24h = dword("Style24h:") != 0;
        s.interior = dword("Interior:");
        s.antialias = find("Antialias:").value_or(1) != 0;
    }
    resolveVideoMode(s);
}

void loadSettings()
{
    loadSettings(gSettings);
}

void applyDefaults(Settings& s)
{
    s.currentMode = defaultInt("CurrRes");
    s.gamma = static_cast<float>(defaultInt("Gamma"));
    s.showFps = defaultInt("ShowFPS") != 0;
    s.showTime = defaultInt("ShowTime") != 0;
    s.exitOnMouseMove = defaultInt("ExitOnMouseMove") != 0;
    s.soundEnabled = defaultInt("Music") != 0;
    s.musicEnabled = defaultInt("Music") != 0;
    s.musicVolume = static_cast<float>(defaultInt("MusicVolume"));
    s.masterVolume = static_cast<float>(defaultInt("MusicVolume"));
    s.useDesktopMode = defaultInt("UseDktpSet") != 0;
    s.clock24h = defaultInt("DigClock_24H") != 0;
    s.interior = 0;
    s.antialias = true;
}

void applyDefaults()
{
    applyDefaults(gSettings);
}

void saveSettings(const Settings& s)
{
    StoreValues values = {
        {"Resolution:", static_cast<std::uint32_t>(s.currentMode)},
        {"Gamma:", floatToDword(s.gamma)},
        {"Fps:", s.showFps ? 1u : 0u},
        {"Clock:", s.showTime ? 1u : 0u},
        {"ExitMM:", s.exitOnMouseMove ? 1u : 0u},
        {"Enable sound:", s.soundEnabled ? 1u : 0u},
        {"Enable music:", s.musicEnabled ? 1u : 0u},
        {"Music volume:", floatToDword(s.musicVolume)},
        {"Sound volume:", floatToDword(s.masterVolume)},
        {"Usemon:", s.useDesktopMode ? 1u : 0u},
        {"Style24h:", s.clock24h ? 1u : 0u},
    };
    // The interior choice is written once one has been made.
    if (s.interior != 0 || readRegistryValue("Interior:"))
        values.push_back({"Interior:", s.interior});
    // So is anti-aliasing, once it has been turned off.
    if (!s.antialias || readRegistryValue("Antialias:"))
        values.push_back({"Antialias:", s.antialias ? 1u : 0u});
    writeRegistryValues(values);
}

void saveSettings()
{
    saveSettings(gSettings);
}

const VideoMode& currentVideoMode(const Settings& s)
{
    int index = s.currentMode >= 0 && s.currentMode < kVideoModeCapacity ? s.currentMode : kDesktopMode;
    return s.videoModes[index];
}

}  // namespace velmora::settings
