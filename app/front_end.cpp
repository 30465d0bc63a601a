// Front-end options: parsed out of argv, the rest joined into the screensaver's command line.
#include "app/front_end.h"

#include "core/interiors.h"
#include "settings/settings.h"

#include <charconv>
#include <filesystem>
#include <cmath>
#include <functional>
#include <sstream>
#include <string_view>

namespace velmora::app {

// Splits argv into FrontEndOptions and a rebuilt screensaver command line. One static table ties
// each option's names to its value name, help text and setter. parseFrontEnd looks every argument
// up there, and the help text is printed from the same entries. After the arguments, the window
// from the environment is filled in, then the daemon defaults, which depend on what was set before
// them. Settings that can be overridden stay empty optionals until given, so applyRunOverrides can
// leave the stored value alone.
FrontEndOptions gFrontEnd;

namespace {

// Whole text as a number of type T (decimal), nothing left over.
template <typename T>
bool parseNumber(std::string_view text, T& out, int base = 10)
{
    // An empty view may hold a null data pointer, so it is refused before any pointer arithmetic.
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    std::from_chars_result r;
    // The floating-point overload of from_chars has no base parameter, so `base` counts for whole
    // numbers only.
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(text.data(), end, out);
    else
        r = std::from_chars(text.data(), end, out, base);
    // from_chars reads "nan" and "inf" as numbers. A NaN compares false against both bounds in
    // rangedNumber and would pass as in range, so it is stopped here.
    if constexpr (std::is_floating_point_v<T>)
        if (r.ec == std::errc() && !std::isfinite(out))
            return false;
    // Both tests are needed: `ec` catches a value too large for T, and the end pointer catches
    // trailing text, as in "12abc", where reading stops after 12 without an error.
    return r.ec == std::errc() && r.ptr == end;
}

// A window id as lockers and daemons pass it: hexadecimal with 0x, or decimal.
bool parseWindowId(std::string_view text, std::uint64_t& out)
{
    // from_chars does not accept a "0x" prefix even in base 16, so it is cut off: "0x1a" is read
    // as "1a" and gives 26. A bare "0x" falls through to the decimal reading and fails there at
    // the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseNumber(text.substr(2), out, 16);
    return parseNumber(text, out);
}

using Setter = std::function<bool(FrontEndOptions&, std::string_view)>;

// valueName also decides the parsing: with nullptr no value is taken and `set` gets an empty view.
// A flag's setter has to return true, because the message for a refused value appends valueName.
// The names are views and need text that outlives the table, as string literals do.
struct OptionEntry {
    std::vector<std::string_view> names;
    const char* valueName;  // nullptr for a flag
    const char* help;
    Setter set;
};

// T is bool for plain flags and std::optional<bool> for the per-run settings. Pairs such as --fps
// and --no-fps write true and false to one field, so the last one given wins.
template <typename T>
Setter boolFlag(T FrontEndOptions::*field, bool value)
{
    return [field, value](FrontEndOptions& o, std::string_view) { o.*field = value; return true; };
}

// Both bounds are allowed: --volume takes 100 and refuses 100.5. The number is read into a local
// first, so a refused value leaves the field unchanged.
template <typename T>
Setter rangedNumber(std::optional<T> FrontEndOptions::*field, T low, T high)
{
    return [=](FrontEndOptions& o, std::string_view v) {
        T n{};
        if (!parseNumber(v, n) || n < low || n > high)
            return false;
        o.*field = n;
        return true;
    };
}

// A whole number of 0 or more.
Setter countValue(long FrontEndOptions::*field)
{
    // Negative numbers are refused, so --frames cannot be given the -1 that stands for unlimited
    // in its default.
    return [field](FrontEndOptions& o, std::string_view v) {
        long n = 0;
        if (!parseNumber(v, n) || n < 0)
            return false;
        o.*field = n;
        return true;
    };
}

// An empty path is an error because an empty string in these fields means the option was not
// given. The text is copied, since `v` only views argv; whether the path exists is not checked
// here.
Setter pathValue(std::string FrontEndOptions::*field)
{
    return [field](FrontEndOptions& o, std::string_view v) {
        if (v.empty())
            return false;
        o.*field = std::string(v);
        return true;
    };
}

const std::vector<OptionEntry>& optionTable()
{
    // Built on the first call and kept for the whole process. The setters hold member pointers,
    // not an options object, so one table serves any FrontEndOptions. The order here is the order
    // in --help.
    static const std::vector<OptionEntry> table = {
        {{"--help"}, nullptr, "print this help and exit", boolFlag(&FrontEndOptions::help, true)},
        {{"--version"}, nullptr, "print the version and exit", boolFlag(&FrontEndOptions::version, true)},
        {{"--window"}, nullptr, "run in an ordinary window: no display-mode switch, cursor shown",
         boolFlag(&FrontEndOptions::window, true)},
        {{"--size"}, "WxH", "window or render size, overriding the video mode",
         [](FrontEndOptions& o, std::string_view v) {
             // "1920x1080" splits at index 4 into 1920 and 1080. "1920x1080x2" fails, as the
             // second part leaves "x2" over. Width and height are stored only when both are good.
             std::size_t x = v.find_first_of("xX");
             int w = 0, h = 0;
             if (x == std::string_view::npos || !parseNumber(v.substr(0, x), w) ||
                 !parseNumber(v.substr(x + 1), h) || w < 1 || h < 1 || w > 16384 || h > 16384)
                 return false;
             o.width = w;
             o.height = h;
             return true;
         }},
        {{"--headless"}, nullptr, "render with SDL's offscreen video driver, no display needed",
         boolFlag(&FrontEndOptions::headless, true)},
        {{"--frames"}, "N", "end the run after N drawn frames",
         countValue(&FrontEndOptions::frames)},
        {{"--step"}, "S", "fixed frame step S (ticks of 1/55 s) on every frame",
         rangedNumber<float>(&FrontEndOptions::step, 0.0f, 1.0e6f)},
        {{"--clock"}, "HH:MM:SS", "the local time is this time on every frame",
         [](FrontEndOptions& o, std::string_view v) {
             int h = 0, m = 0, s = 0;
             // The fixed length of 8 keeps every substr in bounds and demands two characters per
             // part, so "7:05:00" is refused and "07:05:00" gives 7, 5, 0. Two characters can
             // still be "-1", hence the lower bounds.
             if (v.size() != 8 || v[2] != ':' || v[5] != ':' || !parseNumber(v.substr(0, 2), h) ||
                 !parseNumber(v.substr(3, 2), m) || !parseNumber(v.substr(6, 2), s) || h < 0 ||
                 h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
                 return false;
             o.clockHour = h;
             o.clockMinute = m;
             o.clockSecond = s;
             return true;
         }},
        {{"--seed"}, "N", "seed of the random generator instead of the millisecond clock",
         [](FrontEndOptions& o, std::string_view v) {
             // The whole unsigned 32-bit range is valid, 0 included. "-1" is refused, since
             // from_chars takes no minus sign for an unsigned type.
             std::uint32_t n = 0;
             if (!parseNumber(v, n))
                 return false;
             o.seed = n;
             return true;
         }},
        {{"--camera"}, "N", "the first camera track", rangedNumber<int>(&FrontEndOptions::camera, 0, 1 << 20)},
        {{"--screenshot"}, "FILE.png", "after the last frame, save the colour buffer as PNG",
         pathValue(&FrontEndOptions::screenshot)},
        {{"--log"}, "FILE", "write the diagnostic log to FILE (dropped by default)",
         pathValue(&FrontEndOptions::logFile)},
        {{"--media"}, "DIR", "look media up in the archives, then as loose files in DIR",
         pathValue(&FrontEndOptions::mediaDir)},
        {{"--content"}, "DIR", "use the loose media under DIR instead of the embedded archives",
         pathValue(&FrontEndOptions::contentDir)},
        {{"--interior"}, "NAME", "tour an interior installed by velmora-tool import --install NAME (\"\": the demo)",
         [](FrontEndOptions& o, std::string_view v) {
             // A name the daemon's settings keep may outlive its interior: the demo house runs
             // then, and the run says why.
             o.interiorGiven = true;
             // With several --interior options, an earlier name that was not found must not be
             // reported once a later one replaces it.
             o.missingInterior.clear();
             // An empty name needs no lookup. interiorGiven is already set, which tells it apart
             // from a run without --interior.
             if (v.empty())
                 return true;
             const std::string dir = core::interiorDir(v);
             std::error_code ec;
             const std::filesystem::path scene = std::filesystem::path(dir) / "Models" / "test.bss";
             // The empty folder is tested first: joined to nothing, the path would be relative and
             // could match a Models/test.bss in the current directory. With `ec`, a file system
             // error counts as not installed instead of throwing.
             if (dir.empty() || !std::filesystem::is_regular_file(scene, ec))
                 o.missingInterior = std::string(v);
             else
                 o.contentDir = dir;
             return true;
         }},
        {{"--no-vbo"}, nullptr, "draw without vertex buffer objects", boolFlag(&FrontEndOptions::noVbo, true)},
        {{"--no-occlusion"}, nullptr, "draw without occlusion queries",
         boolFlag(&FrontEndOptions::noOcclusion, true)},
        {{"--benchmark"}, nullptr, "print frame-rate statistics as one JSON line at exit",
         boolFlag(&FrontEndOptions::benchmark, true)},
        {{"--warmup"}, "N", "with --benchmark: leave the first N frames out of the figures (the fade-in)",
         countValue(&FrontEndOptions::warmup)},
        {{"--counters"}, nullptr, "with --benchmark: fragments shaded and passing the depth test, per pixel",
         boolFlag(&FrontEndOptions::counters, true)},
        {{"--full-resolution"}, nullptr, "draw small daemon windows at their full resolution on software GL too",
         boolFlag(&FrontEndOptions::fullResolution, true)},
        {{"-root", "--root"}, nullptr, "draw into the root window (screensaver daemons)",
         boolFlag(&FrontEndOptions::root, true)},
        {{"-window-id", "--window-id"}, "ID", "draw into the X window ID (hex with 0x, or decimal)",
         [](FrontEndOptions& o, std::string_view v) {
             std::uint64_t id = 0;
             // Id 0 is refused because runFullScreen passes 0 to attachForeignWindow when no id is
             // set, as with -root.
             if (!parseWindowId(v, id) || id == 0)
                 return false;
             o.windowId = id;
             return true;
         }},
        {{"--fps"}, nullptr, "show the frame rate (this run only)", boolFlag(&FrontEndOptions::showFps, true)},
        {{"--no-fps"}, nullptr, "hide the frame rate (this run only)", boolFlag(&FrontEndOptions::showFps, false)},
        {{"--time"}, nullptr, "show the clock (this run only)", boolFlag(&FrontEndOptions::showTime, true)},
        {{"--no-time"}, nullptr, "hide the clock (this run only)", boolFlag(&FrontEndOptions::showTime, false)},
        {{"--24h"}, nullptr, "24-hour clock (this run only)", boolFlag(&FrontEndOptions::clock24h, true)},
        {{"--12h"}, nullptr, "12-hour clock (this run only)", boolFlag(&FrontEndOptions::clock24h, false)},
        {{"--music"}, nullptr, "play the music (this run only)", boolFlag(&FrontEndOptions::musicEnabled, true)},
        {{"--no-music"}, nullptr, "no music (this run only)", boolFlag(&FrontEndOptions::musicEnabled, false)},
        {{"--volume"}, "N", "music volume 0 to 100 (this run only)",
         rangedNumber<float>(&FrontEndOptions::volume, 0.0f, 100.0f)},
        {{"--gamma"}, "G", "gamma 0 to 4, 3 is neutral (this run only)",
         rangedNumber<float>(&FrontEndOptions::gamma, 0.0f, 4.0f)},
        {{"--exit-on-mouse-move"}, nullptr, "end the run when the mouse moves (this run only)",
         boolFlag(&FrontEndOptions::exitOnMouseMove, true)},
        {{"--no-exit-on-mouse-move"}, nullptr, "keep running when the mouse moves (this run only)",
         boolFlag(&FrontEndOptions::exitOnMouseMove, false)},
        {{"--antialias"}, nullptr, "multisampled edges where the driver offers them (this run only)",
         boolFlag(&FrontEndOptions::antialias, true)},
        {{"--no-antialias"}, nullptr, "no multisampling (this run only)", boolFlag(&FrontEndOptions::antialias, false)},
        {{"--max-fps"}, "N",
         "at most N frames per second, 0 = as fast as possible (default: 30 in a daemon's window)",
         rangedNumber<float>(&FrontEndOptions::maxFps, 0.0f, 10000.0f)},
        {{"--install-xscreensaver"}, nullptr, "add Velmora to the programs list of ~/.xscreensaver and exit",
         boolFlag(&FrontEndOptions::installXscreensaver, true)},
    };
    return table;
}

// Names must match exactly, without abbreviations. The returned pointer stays valid because the
// table is static.
const OptionEntry* findOption(std::string_view name)
{
    for (const OptionEntry& entry : optionTable())
        for (std::string_view n : entry.names)
            if (n == name)
                return &entry;
    return nullptr;
}

std::string optionList()
{
    std::ostringstream out;
    for (const OptionEntry& entry : optionTable()) {
        std::string names;
        for (std::string_view n : entry.names)
            names += (names.empty() ? "" : ", ") + std::string(n);
        if (entry.valueName)
            names += std::string(" ") + entry.valueName;
        out << "  " << names;
        // Names are padded to 30 characters: "--fps" gets 25 blanks. With the two leading blanks
        // and the one before the help text, the description starts after 33 characters. Longer
        // names still get that one blank.
        for (std::size_t pad = names.size(); pad < 30; ++pad)
            out << ' ';
        out << ' ' << entry.help << '\n';
    }
    return out.str();
}

}  // namespace

// Stops at the first error. `options` then keeps what earlier arguments set, and neither the
// environment's window nor the daemon defaults have been applied. Fields are not reset on entry.
FrontEndParse parseFrontEnd(const std::vector<std::string>& argv, FrontEndOptions& options,
                            const char* xscreensaverWindow)
{
    FrontEndParse result;
    const std::string program = argv.empty() ? std::string("velmora") : argv[0];
    // switchPosition skips a quoted name whole. Without the quotes, "/my apps/velmora" would be
    // cut at its blank and the slash after "apps" taken for the switch.
    result.commandLine = "\"" + program + "\"";
    bool windowIdGiven = false;

    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only arguments with two dashes are split at "="; -window-id takes its value from the
        // next argument. The first "=" divides, so "--log=a=b" names the file "a=b".
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = std::string_view(arg).substr(0, eq);
                inlineValue = std::string_view(arg).substr(eq + 1);
            }
        }
        const OptionEntry* entry = findOption(name);
        if (!entry) {
            // A bare "--" is no error and goes on to the command line, where a dash followed by a
            // dash selects a full-screen run.
            if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
                result.ok = false;
                result.error = "unknown option '" + arg + "' (" + program + " --help lists the options)";
                return result;
            }
            // Blanks put separate arguments back together: "/p" and "42" become "/p 42", from
            // which parseCommandLine reads window 42.
            result.commandLine += " " + arg;  // a screensaver switch or its argument
            continue;
        }
        std::string_view value;
        if (entry->valueName) {
            // "--interior=" holds an empty value, which differs from no value, so the next
            // argument is not consumed.
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argv.size()) {
                // The next argument is taken as it stands, even with a leading dash, and skipped
                // by the loop. "--seed -1" therefore reaches the setter and is refused there as a
                // bad value.
                value = argv[++i];
            } else {
                result.ok = false;
                result.error = "option " + std::string(name) + " needs a value " + entry->valueName;
                return result;
            }
        } else if (inlineValue) {
            result.ok = false;
            result.error = "option " + std::string(name) + " takes no value";
            return result;
        }
        if (!entry->set(options, value)) {
            result.ok = false;
            result.error = "bad value '" + std::string(value) + "' for " + std::string(name) + " " +
                           entry->valueName;
            return result;
        }
        // Compares `name`, not `arg`, because "--window-id=5" still carries its value in `arg`.
        if (name == "-window-id" || name == "--window-id")
            windowIdGiven = true;
    }

    // The environment counts only when no option named a window. A value that is unreadable or 0
    // is ignored here, whereas the same value given as an option ends the parse with an error.
    if (!windowIdGiven && xscreensaverWindow && *xscreensaverWindow) {
        std::uint64_t id = 0;
        if (parseWindowId(xscreensaverWindow, id) && id != 0)
            options.windowId = id;
    }
    // Has to come last: it needs the window id from the environment and must see an explicit
    // --music or --max-fps.
    applyDaemonConventions(options);
    return result;
}

// runFullScreen asks this same question before attaching to a window, so the daemon defaults and
// the kind of window agree.
bool drawsIntoDaemonWindow(const FrontEndOptions& options)
{
    return options.root || options.windowId.has_value();
}

void applyDaemonConventions(FrontEndOptions& options)
{
    // A daemon's or a locker's window, as XScreenSaver's hacks behave there: silent unless
    // asked, and gentle with the processor.
    if (!drawsIntoDaemonWindow(options))
        return;
    // Tests whether a choice was made, not its value, so --music stays on. The false set here
    // overrides the stored setting through applyRunOverrides.
    if (!options.musicEnabled.has_value())
        options.musicEnabled = false;
    // "--max-fps 0" is a given value and stays uncapped. daemonMaxFps marks the 30 set here as a
    // default, which lets runFullScreen lower it to 24 for a window drawn at reduced resolution.
    if (!options.maxFps) {
        options.maxFps = kDaemonMaxFps;
        options.daemonMaxFps = true;
    }
}

namespace {

std::string interiorsDirText()
{
    const std::string dir = core::interiorsDir();
    return dir.empty() ? std::string("(no data folder)") : dir;
}

std::string installedList()
{
    std::string names;
    for (const std::string& name : core::installedInteriors())
        names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? std::string("none") : names;
}

}  // namespace

// Builds the text only. The fallback itself comes from the --interior setter, which leaves
// contentDir alone when the scene file is not found.
std::string missingInteriorLine(const std::string& name)
{
    return "Interior \"" + name + "\" is not installed in " + interiorsDirText() + " (installed: " + installedList() +
           "); touring the demo house";
}

void applyRunOverrides(settings::Settings& s, const FrontEndOptions& o)
{
    // Generic because the settings differ in type. An empty optional keeps the stored value, while
    // --no-fps holds false and so replaces a stored true. maxFps is not among them: runFullScreen
    // reads it from gFrontEnd.
    auto take = [](auto& setting, const auto& given) {
        if (given)
            setting = *given;
    };
    take(s.showFps, o.showFps);
    take(s.showTime, o.showTime);
    take(s.clock24h, o.clock24h);
    take(s.musicEnabled, o.musicEnabled);
    take(s.masterVolume, o.volume);
    take(s.gamma, o.gamma);
    take(s.exitOnMouseMove, o.exitOnMouseMove);
    take(s.antialias, o.antialias);
}

// The switch lines are written by hand and must follow parseCommandLine. "/p:N" works there
// because firstNumberAfter skips anything before the first digit. The option lines come from the
// table, and the interiors are looked up, so the text varies with what is installed.
std::string frontEndHelp(const std::string& programName)
{
    std::ostringstream out;
    out << "usage: " << programName << " [SWITCH] [OPTIONS]\n"
        << "Velmora 3D Screensaver.\n\n"
        << "Switches:\n"
        << "  /s, -s                         run full screen (any other switch letter too)\n"
        << "  /c, -c, no switch              open the configuration dialog\n"
        << "  /p N, /p:N                     preview inside the window N (hex with 0x, or decimal)\n"
        << "  /t                             preview\n\n"
        << "Options:\n"
        << optionList()
        << "\nInteriors for --interior NAME, in " << interiorsDirText() << ":\n  " << installedList() << "\n"
        << "\nEnvironment:\n"
        << "  XSCREENSAVER_WINDOW            draw into this X window (hex with 0x, or decimal);\n"
        << "                                 -window-id wins over it\n";
    return out.str();
}

std::string frontEndVersion()
{
    return "Velmora 3D Screensaver 1.0.0\n";
}

}  // namespace velmora::app
