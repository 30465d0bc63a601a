// Options of the Linux front end, taken out of argv before the command line is parsed.
// The entry (app/main.cpp) fills gFrontEnd; the shell hands the lower layers the values they need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::settings {
struct Settings;
}

namespace velmora::app {

struct FrontEndOptions {
    bool help = false;
    bool version = false;
    bool window = false;              // ordinary window, no display-mode switch
    int width = 0, height = 0;        // --size WxH, 0 when not given
    bool headless = false;            // SDL offscreen video driver
    long frames = -1;                 // --frames N, -1 = unlimited
    std::optional<float> step;        // --step S: fixed frameStep
    std::optional<int> clockHour, clockMinute, clockSecond;  // --clock HH:MM:SS
    std::optional<std::uint32_t> seed;
    std::optional<int> camera;
    std::string screenshot;           // --screenshot FILE.png
    std::string logFile;              // --log FILE
    std::string mediaDir;             // --media DIR
    std::string contentDir;           // --content DIR, or the folder of --interior NAME
    bool interiorGiven = false;       // --interior NAME ("" for the demo house)
    std::string missingInterior;      // --interior NAME named none installed: the demo house runs
    bool noVbo = false;
    bool noOcclusion = false;
    bool benchmark = false;
    bool counters = false;
    long warmup = 0;  // --warmup N: frames left out of the --benchmark figures
    bool fullResolution = false;      // small daemon windows at full resolution on software GL too
    bool root = false;                // -root / --root
    std::optional<std::uint64_t> windowId;  // -window-id ID / XSCREENSAVER_WINDOW; wins over root

    // Settings for this run only, overriding the store without writing it.
    std::optional<bool> showFps;          // --fps / --no-fps
    std::optional<bool> showTime;         // --time / --no-time
    std::optional<bool> clock24h;         // --24h / --12h
    std::optional<bool> musicEnabled;     // --music / --no-music
    std::optional<float> volume;          // --volume N (0..100)
    std::optional<float> gamma;           // --gamma G (0..4, 3 neutral)
    std::optional<bool> exitOnMouseMove;  // --exit-on-mouse-move / --no-exit-on-mouse-move
    std::optional<bool> antialias;        // --antialias / --no-antialias
    std::optional<float> maxFps;          // --max-fps N: frame-rate cap, 0 = none
    bool daemonMaxFps = false;            // maxFps is the daemon windows' default, not asked for
    bool installXscreensaver = false;     // --install-xscreensaver
};

// The frame-rate cap in a daemon's or a locker's window when --max-fps is not given.
constexpr float kDaemonMaxFps = 30.0f;
// The cap there when the window is drawn at a reduced resolution on a software renderer.
constexpr float kSoftwareDaemonMaxFps = 24.0f;

extern FrontEndOptions gFrontEnd;

// Result of taking the front-end options out of argv.
struct FrontEndParse {
    bool ok = true;
    std::string error;        // why parsing failed (unknown option, bad value)
    std::string commandLine;  // argv[0] quoted, then the remaining arguments separated by blanks
};

// Fills `options` from argv (argv[0] is the program name). Arguments the front end does not know
// and that do not start with "--" are left for parseCommandLine. `xscreensaverWindow` is the
// value of XSCREENSAVER_WINDOW (nullptr when unset).
FrontEndParse parseFrontEnd(const std::vector<std::string>& argv, FrontEndOptions& options,
                            const char* xscreensaverWindow = nullptr);

// True for a run in a window given by a daemon or a locker (-root, -window-id,
// XSCREENSAVER_WINDOW).
bool drawsIntoDaemonWindow(const FrontEndOptions& options);

// In a daemon's or a locker's window: no music unless --music, at most kDaemonMaxFps frames per
// second unless --max-fps. parseFrontEnd applies it; other runs keep the saved settings.
void applyDaemonConventions(FrontEndOptions& options);

// The per-run overrides of the command line (--fps, --gamma ...) on a settings record, never saved.
void applyRunOverrides(settings::Settings& s, const FrontEndOptions& options);

// The line for a --interior NAME that is not installed: where it was looked for, what is there,
// and that the demo house runs instead.
std::string missingInteriorLine(const std::string& name);

// The text of --help: every front-end option, the screensaver switches and the interiors
// installed for --interior.
std::string frontEndHelp(const std::string& programName);

// The text of --version.
std::string frontEndVersion();

}  // namespace velmora::app
