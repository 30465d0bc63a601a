// Options of the Linux front end, taken out of argv before the command line is parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    std::string contentDir;           // --content DIR
    bool noVbo = false;
    bool noOcclusion = false;
    bool benchmark = false;
    bool root = false;                // -root
    std::optional<std::uint64_t> windowId;  // -window-id / XSCREENSAVER_WINDOW
};

extern FrontEndOptions gFrontEnd;

}  // namespace velmora::app
