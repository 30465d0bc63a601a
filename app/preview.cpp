// The preview mode.
#include "app/preview.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/front_end.h"
#include "core/log.h"
#include "core/run_mode.h"
#include "platform/input.h"
#include "platform/preview_window.h"
#include "platform/resources.h"

namespace velmora::app {

using core::gLog;
using core::gRunMode;
using core::RunMode;

platform::RgbImage previewPicture()
{
    platform::RgbImage picture = platform::decodePng(platform::findResource("Picture", 154));
    if (picture.width == kPreviewWidth && picture.height == kPreviewHeight)
        return picture;
    // The dark blue of the loading screen, so a missing picture still looks deliberate.
    picture.width = kPreviewWidth;
    picture.height = kPreviewHeight;
    picture.pixels.assign(static_cast<std::size_t>(kPreviewWidth) * kPreviewHeight * 3, 0);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i] = 16;
        picture.pixels[i + 1] = 24;
        picture.pixels[i + 2] = 48;
    }
    return picture;
}

void runPreview()
{
    const std::uint64_t parentWindow = gParentWindow;
    platform::installQuitSignals();
    gLog.writeLine(std::to_string(parentWindow));
    const bool opened = platform::openPreviewWindow(parentWindow, previewPicture());
    gLog.writeLine("Creating window...");
    if (!opened) {
        gLog.writeLine("Create Window failed!");
        std::fprintf(stderr, "velmora: Create Window failed! (preview parent window %#llx)\n",
                     static_cast<unsigned long long>(parentWindow));
        std::exit(1);
    }
    gLog.writeLine("Window is create");
    gLog.writeLine("OpenGL initialized");

    // Events are waited for with a short timeout: the picture never changes, so there is
    // nothing to gain from spinning, and signals are still seen within a tenth of a second.
    long passes = 0;
    while (gRunMode == RunMode::Preview) {
        if (!platform::pumpPreviewWindow(100) || platform::quitSignalled())
            gRunMode = RunMode::Quit;
        ++passes;
        if (gFrontEnd.frames >= 0 && passes >= gFrontEnd.frames)
            gRunMode = RunMode::Quit;
    }
    platform::closePreviewWindow();
    std::exit(0);
}

}  // namespace velmora::app
