// velmora-tool cmdline, defaults, uitext, settings: the shell's command line and the settings.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/command_line.h"
#include "core/interiors.h"
#include "platform/message_box.h"
#include "settings/defaults.h"
#include "settings/registry_store.h"
#include "settings/settings.h"
#include "settings/ui_text.h"
#include "tools/command.h"
#include "tools/json.h"

namespace velmora::tools {
namespace {

// The tool reports on standard error, never in message boxes.
void quietMessageBoxes()
{
    // The final 1 replaces a value already in the environment. Callers do this before they touch
    // the settings code, so that it is in force for whatever that code reports.
    setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);
}

// Returns false when the file can't be opened, leaving out as it was. An empty file gives true and
// no bytes.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int runCmdline(const Args& args)
{
    if (args.empty())
        return fail("usage: cmdline TEXT (the whole command line, leading file name included)");
    std::string text;
    // Rejoins the arguments with single spaces, so tool.exe, /s and 12 become "tool.exe /s 12".
    // Quotes the shell removed don't come back; to keep them, the whole text must be passed as one
    // quoted argument.
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    // The parser reports the parent window through this global. Clearing it first means a printed
    // 0 tells that the parse stored none.
    app::gParentWindow = 0;
    core::RunMode mode = app::parseCommandLine(text);
    std::cout << JsonObject().str("mode", app::runModeName(mode)).num("parent", app::gParentWindow).text()
              << '\n';
    return 0;
}

// Both forms load into settings::gDefaults, and the listing is printed from there. Only the source
// label and the bytes differ.
int runDefaults(const Args& args)
{
    quietMessageBoxes();
    std::vector<std::uint8_t> bytes;
    std::string source = "resource CustomData 151";
    if (args.size() == 2 && args[0] == "--file") {
        if (!readFile(args[1], bytes))
            return fail("cannot read " + args[1]);
        source = args[1];
        settings::readDefaults(bytes);
    } else if (args.empty()) {
        settings::readDefaults();
    } else {
        return fail("usage: defaults [--file FILE]");
    }
    std::vector<std::string> entries;
    for (const settings::DefaultsEntry& e : settings::gDefaults.entries)
        entries.push_back(JsonObject().str("key", e.key).str("value", e.value).text());
    std::cout << JsonObject().str("source", source).raw("entries", jsonArray(entries)).text() << '\n';
    return 0;
}

// The texts must be read before the lookup. An empty result is reported as a missing key.
int runUiText(const Args& args)
{
    if (args.size() != 1)
        return fail("usage: uitext KEY");
    settings::readUiText();
    std::string text = settings::uiText(args[0]);
    if (text.empty())
        return fail("no UI text for key '" + args[0] + "'");
    JsonObject out;
    out.str("key", args[0]).str("text", platform::windows1251ToUtf8(text));
    // Splitting works on the Windows-1251 text, and each line is converted to UTF-8 afterwards for
    // the JSON.
    std::vector<std::string> lines;
    for (const std::string& line : settings::splitAboutText(text))
        lines.push_back(jsonString(platform::windows1251ToUtf8(line)));
    // Only a text with a percent sign gets the lines key. Searching the unconverted bytes works
    // because Windows-1251 keeps ASCII characters as single bytes.
    if (text.find('%') != std::string::npos)
        out.raw("lines", jsonArray(lines));
    std::cout << out.text() << '\n';
    return 0;
}

std::string modeJson(const settings::VideoMode& m)
{
    return JsonObject().num("width", m.width).num("height", m.height).num("bitsPerPixel", m.bitsPerPixel).text();
}

int runSettings(const Args& args)
{
    if (!args.empty())
        return fail("usage: settings");
    quietMessageBoxes();
    // Keep this order: defaults, initialisation, then the stored values, which are thereby read
    // last. The reference s below names the global itself, so it shows the state after all three.
    settings::readDefaults();
    settings::initSettings();
    settings::loadSettings();
    const settings::Settings& s = settings::gSettings;
    std::vector<std::string> modes;
    for (const settings::VideoMode& m : s.videoModes)
        modes.push_back(modeJson(m));
    // The report is printed even when saving failed; that shows only in the exit status. An
    // interior of 0 skips the name lookup and leaves the name empty.
    std::cout << JsonObject()
                     .str("path", settings::storePath())
                     .num("currentMode", s.currentMode)
                     .raw("videoMode", modeJson(settings::currentVideoMode(s)))
                     .num("gamma", s.gamma)
                     .boolean("showFps", s.showFps)
                     .boolean("showTime", s.showTime)
                     .boolean("exitOnMouseMove", s.exitOnMouseMove)
                     .boolean("soundEnabled", s.soundEnabled)
                     .boolean("musicEnabled", s.musicEnabled)
                     .num("musicVolume", s.musicVolume)
                     .num("masterVolume", s.masterVolume)
                     .boolean("useDesktopMode", s.useDesktopMode)
                     .boolean("clock24h", s.clock24h)
                     .num("interior", s.interior)
                     .str("interiorName", s.interior ? core::interiorForKey(s.interior) : std::string())
                     .raw("videoModes", jsonArray(modes))
                     .text()
              << '\n';
    // A store that could not be written has been reported in one line already.
    return settings::lastSaveError().empty() ? 0 : 1;
}

// These globals register the commands while they are constructed. Order across source files is
// unspecified, so nothing should depend on a command's position in the table.
CommandRegistrar regCmdline{"cmdline", "TEXT", runCmdline};
CommandRegistrar regDefaults{"defaults", "[--file FILE]", runDefaults};
CommandRegistrar regUiText{"uitext", "KEY", runUiText};
CommandRegistrar regSettings{"settings", "", runSettings};

}  // namespace
}  // namespace velmora::tools
