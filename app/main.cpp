// Process entry of the screensaver: front-end options, start-up, then exactly one mode.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/front_end.h"
#include "app/full_screen.h"
#include "app/log.h"
#include "app/preview.h"
#include "app/run_mode.h"
#include "media/media_store.h"
#include "platform/xscreensaver_file.h"
#include "settings/config_dialog.h"
#include "settings/defaults.h"
#include "settings/settings.h"
#include "settings/ui_text.h"

using namespace velmora;

int main(int argc, char** argv)
{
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

    // Start-up, one step after the other.
    settings::readDefaults();
    settings::gWebSiteUrl = settings::defaultText("main_web_site_url");
    settings::readUiText();
    app::gLog.open(app::gFrontEnd.logFile);
    settings::initSettings();
    settings::loadSettings();
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    media::gMediaStore.openArchives();  // --media and --content take effect here
    app::gRunMode = app::parseCommandLine(parsed.commandLine);
    // Daemons and lockers start their programs with a window and no switch: that is a run.
    if (app::gRunMode == app::RunMode::Configure && (app::gFrontEnd.root || app::gFrontEnd.windowId))
        app::gRunMode = app::RunMode::Run;
    // Per-run overrides apply to the runs, never to what the dialog would save.
    if (app::gRunMode != app::RunMode::Configure)
        settings::applyRunOverrides(settings::gSettings, app::gFrontEnd);

    // Three tests in this order, each reading the mode as it is then: exactly one mode runs.
    int status = 1;
    if (app::gRunMode == app::RunMode::Configure)
        status = settings::runConfigDialog() ? 0 : 1;
    if (app::gRunMode == app::RunMode::Run)
        status = app::runFullScreen();
    if (app::gRunMode == app::RunMode::Preview)
        app::runPreview();
    return status;
}
