// The settings record and its persistence in the per-user store.
#include "settings/settings.h"

#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/display_info.h"
#include "settings/defaults.h"
#include "settings/registry_store.h"

namespace velmora::settings {

// Fills a Settings record and carries it to and from the store. initSettings has to run first,
// because loadSettings leaves the fixed mode list alone. loadSettings then takes the stored
// values, or applies and saves the defaults, and ends in resolveVideoMode. applyRunOverrides
// belongs after loading, and a saveSettings on the same record afterwards would store its changes.
// The overloads without a record work on gSettings.
Settings gSettings;

// The position is what "Resolution:" stores: 3 means 1024x768 with 32 bits. Sorting or inserting
// entries would change what existing store files select.
const std::array<VideoMode, kFixedVideoModes> kFixedVideoModeTable = {{
    {800, 600, 16}, {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 16},
    {1280, 1024, 32}, {1152, 864, 16}, {1152, 864, 32}, {1600, 1200, 16}, {1600, 1200, 32},
}};

namespace {

// A stored float: truncated toward zero; negative and out-of-range values clamp to the
// unsigned 32-bit range instead of wrapping.
std::uint32_t floatToDword(float value)
{
    // Written as a negation so that NaN also ends here; casting NaN to an integer is undefined.
    if (!(value > 0.0f))
        return 0;
    // The literal rounds to 4294967296.0f; the next float below it, 4294967040, still fits the
    // cast.
    if (value >= 4294967295.0f)
        return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

// One stored setting: its name in the store, the key of its value in the defaults text (null:
// `unset`), and the field of the record. Listed in the order the store is written.
struct SettingField {
    const char* storeName;
    const char* defaultKey;
    std::variant<std::int32_t Settings::*, std::uint32_t Settings::*, float Settings::*, bool Settings::*> field;
    bool onceChosen = false;  // written only once it differs from `unset` or the store holds it
    std::uint32_t unset = 0;  // the value while the store does not hold it
};

const SettingField kFields[] = {
    {"Resolution:", "CurrRes", &Settings::currentMode},
    {"Gamma:", "Gamma", &Settings::gamma},
    {"Fps:", "ShowFPS", &Settings::showFps},
    {"Clock:", "ShowTime", &Settings::showTime},
    {"ExitMM:", "ExitOnMouseMove", &Settings::exitOnMouseMove},
    {"Enable sound:", "Music", &Settings::soundEnabled},
    {"Enable music:", "Music", &Settings::musicEnabled},
    {"Music volume:", "MusicVolume", &Settings::musicVolume},
    {"Sound volume:", "MusicVolume", &Settings::masterVolume},
    {"Usemon:", "UseDktpSet", &Settings::useDesktopMode},
    {"Style24h:", "DigClock_24H", &Settings::clock24h},
    {"Interior:", nullptr, &Settings::interior, true},
    {"Antialias:", nullptr, &Settings::antialias, true, 1},
};

// The first store line the record must find; a store without it is a first start.
constexpr std::string_view kMarkerName = "Resolution:";

// A number into a field (a stored one is unsigned, a default signed), and a field as stored.
template <typename Number>
void setField(Settings& s, const SettingField& f, Number value)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                s.*member = value != 0;
            else
                s.*member = static_cast<T>(value);
        },
        f.field);
}

std::uint32_t fieldValue(const Settings& s, const SettingField& f)
{
    return std::visit(
        [&](auto member) -> std::uint32_t {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                return s.*member ? 1u : 0u;
            else if constexpr (std::is_same_v<T, float>)
                return floatToDword(s.*member);
            else
                return static_cast<std::uint32_t>(s.*member);
        },
        f.field);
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
    // A stored 4294967295 arrives as -1 and a stored 10 as the desktop entry itself; both take
    // this branch.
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
    if (!find(kMarkerName)) {
        applyDefaults(s);
        saveSettings(s);
    } else {
        for (const SettingField& f : kFields)
            setField(s, f, find(f.storeName).value_or(f.unset));
    }
    resolveVideoMode(s);
}

void loadSettings()
{
    loadSettings(gSettings);
}

void applyDefaults(Settings& s)
{
    for (const SettingField& f : kFields)
        setField(s, f, f.defaultKey ? defaultInt(f.defaultKey) : static_cast<int>(f.unset));
}

void applyDefaults()
{
    applyDefaults(gSettings);
}

void saveSettings(const Settings& s)
{
    StoreValues values;
    for (const SettingField& f : kFields) {
        const std::uint32_t value = fieldValue(s, f);
        if (!f.onceChosen || value != f.unset || readRegistryValue(f.storeName))
            values.push_back({f.storeName, value});
    }
    writeRegistryValues(values);
}

void saveSettings()
{
    saveSettings(gSettings);
}

const VideoMode& currentVideoMode(const Settings& s)
{
    // Guards the array access: -1 or 20 falls back to entry 10, which is all zero until
    // fillDesktopEntry has run. The returned reference points into s and must not outlive it.
    int index = s.currentMode >= 0 && s.currentMode < kVideoModeCapacity ? s.currentMode : kDesktopMode;
    return s.videoModes[index];
}

}  // namespace velmora::settings
