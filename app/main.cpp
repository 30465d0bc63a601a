// Process entry of the screensaver: front-end options, start-up, then exactly one mode.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/front_end.h"
#include "core/interiors.h"
#include "app/full_screen.h"
#include "core/log.h"
#include "app/preview.h"
#include "core/run_mode.h"
#include "media/media_store.h"
#include "platform/display_info.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/startup_phases.h"
#include "platform/xscreensaver_file.h"
#include "settings/config_dialog_module.h"
#include "settings/defaults.h"
#include "settings/settings.h"
#include "settings/ui_text.h"

using namespace velmora;

namespace {

// The dialog comes from its module, with GTK: a saver's start links neither.
int runConfigDialogModule()
{
    std::string why;
    const auto entry = reinterpret_cast<settings::ConfigDialogEntry>(
        platform::findModuleEntry(settings::kConfigDialogModule, settings::kConfigDialogEntry, why));
    if (!entry) {
        platform::showMessageBox("The configuration dialog cannot be loaded: " + why);
        return 1;
    }
    return entry(&core::gRunMode) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::markStartupPhase("main");
    const std::vector<std::string> args(argv, argv + argc);
    app::FrontEndParse parsed = app::parseFrontEnd(args, app::gFrontEnd, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.ok) {
        std::cerr << "velmora: " << parsed.error << '\n';
        return 1;
    }
    if (app::gFrontEnd.help) {
        std::cout << app::frontEndHelp(args.empty() ? "velmora" : args[0]);
        return 0;
    }
    if (app::gFrontEnd.version) {
        std::cout << app::frontEndVersion();
        return 0;
    }
    if (app::gFrontEnd.installXscreensaver) {
        const char* home = std::getenv("HOME");
        const platform::InstallResult installed = platform::installIntoXscreensaver(home ? home : "");
        (installed.status == 0 ? std::cout : std::cerr) << "velmora: " << installed.message << '\n';
        return installed.status;
    }

    // How the run meets the display, for the platform layer from here on.
    const app::FrontEndOptions& options = app::gFrontEnd;
    platform::gDisplayChoice = {options.headless, options.window, app::drawsIntoDaemonWindow(options)};

    // Start-up, one step after the other.
    settings::readDefaults();
    settings::gWebSiteUrl = settings::defaultText("main_web_site_url");
    settings::readUiText();
    core::gLog.open(app::gFrontEnd.logFile);
    core::gLog.problemsToStderr = true;
    if (!app::gFrontEnd.missingInterior.empty()) {
        const std::string line = app::missingInteriorLine(app::gFrontEnd.missingInterior);
        core::gLog.writeLine(line);
        std::cerr << "velmora: " << line << '\n';
    }
    settings::initSettings();
    settings::loadSettings();
    // The interior chosen in the dialog, unless the command line names one.
    if (app::gFrontEnd.contentDir.empty() && !app::gFrontEnd.interiorGiven)
        if (const std::string name = core::interiorForKey(settings::gSettings.interior); !name.empty())
            app::gFrontEnd.contentDir = core::interiorDir(name);
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    media::gMediaStore.openArchives({app::gFrontEnd.mediaDir, app::gFrontEnd.contentDir});
    if (const std::string problem = media::gMediaStore.contentDirProblem(); !problem.empty()) {
        std::cerr << "velmora: " << problem << '\n';
        return 1;
    }
    // Daemons and lockers start their programs with a window and no switch: that is a run.
    core::gRunMode = app::chooseRunMode(parsed.commandLine, app::gFrontEnd.root || app::gFrontEnd.windowId);
    // Per-run overrides apply to the runs, never to what the dialog would save.
    if (core::gRunMode != core::RunMode::Configure)
        app::applyRunOverrides(settings::gSettings, app::gFrontEnd);

    // Without a display the saver would draw into nothing forever; offscreen rendering is for
    // --headless alone. Windows of daemons and the preview's parent are X11 windows.
    const bool preview = core::gRunMode == core::RunMode::Preview;
    const bool needsX11 =
        app::gFrontEnd.root || app::gFrontEnd.windowId || (preview && app::gParentWindow != 0);
    if ((core::gRunMode == core::RunMode::Run || preview) && !app::gFrontEnd.headless &&
        !platform::displayNamed(needsX11)) {
        std::cerr << "velmora: no display: "
                  << (needsX11 ? "DISPLAY is not set" : "neither DISPLAY nor WAYLAND_DISPLAY is set")
                  << "; use --headless to render without one\n";
        return 1;
    }

    // Three tests in this order, each reading the mode as it is then: exactly one mode runs.
    int status = 1;
    if (core::gRunMode == core::RunMode::Configure)
        status = runConfigDialogModule();
    if (core::gRunMode == core::RunMode::Run)
        status = app::runFullScreen();
    if (core::gRunMode == core::RunMode::Preview)
        app::runPreview();
    return status;
}
