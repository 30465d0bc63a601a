// The front-end options taken out of argv before the command line, and the per-run overrides
// they put on the settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/command_line.h"
#include "app/front_end.h"
#include "settings/settings.h"

using namespace velmora::app;
using velmora::core::RunMode;

namespace {

FrontEndParse parse(std::vector<std::string> argv, FrontEndOptions& o, const char* env = nullptr)
{
    argv.insert(argv.begin(), "/usr/bin/velmora");
    return parseFrontEnd(argv, o, env);
}

TEST(FrontEnd, TakesOptionsOutAndJoinsTheRest)
{
    FrontEndOptions o;
    FrontEndParse r = parse({"/p", "--headless", "--size", "640x480", "--frames=30", "--step", "1.5",
                             "--clock", "10:09:30", "--seed", "42", "--camera", "2", "--log", "l.txt",
                             "--media", "m", "--content", "c", "--no-vbo", "--no-occlusion",
                             "--benchmark", "--screenshot", "s.png", "--window", "4711"},
                            o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.commandLine, "\"/usr/bin/velmora\" /p 4711");
    EXPECT_TRUE(o.headless && o.window && o.noVbo && o.noOcclusion && o.benchmark);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.frames, 30);
    EXPECT_FLOAT_EQ(*o.step, 1.5f);
    EXPECT_EQ(*o.clockHour, 10);
    EXPECT_EQ(*o.clockMinute, 9);
    EXPECT_EQ(*o.clockSecond, 30);
    EXPECT_EQ(*o.seed, 42u);
    EXPECT_EQ(*o.camera, 2);
    EXPECT_EQ(o.logFile, "l.txt");
    EXPECT_EQ(o.mediaDir, "m");
    EXPECT_EQ(o.contentDir, "c");
    EXPECT_EQ(o.screenshot, "s.png");
    // The joined text keeps its meaning for the command-line reader.
    gParentWindow = 0;
    EXPECT_EQ(parseCommandLine(r.commandLine), RunMode::Preview);
    EXPECT_EQ(gParentWindow, 4711u);
}

TEST(FrontEnd, ProgramPathWithBlanksAndHyphensStaysTheFileName)
{
    FrontEndOptions o;
    FrontEndParse r = parseFrontEnd({"/opt/my-savers/a b/velmora"}, o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(parseCommandLine(r.commandLine), RunMode::Configure);
}

TEST(FrontEnd, RunOverridesAndDaemonOptions)
{
    FrontEndOptions o;
    FrontEndParse r = parse({"-root", "--no-fps", "--time", "--24h", "--no-music", "--volume", "30",
                             "--gamma", "2.5", "--no-exit-on-mouse-move", "--max-fps", "30", "-s"},
                            o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.commandLine, "\"/usr/bin/velmora\" -s");
    EXPECT_TRUE(o.root);
    EXPECT_FALSE(*o.showFps);
    EXPECT_TRUE(*o.showTime);
    EXPECT_TRUE(*o.clock24h);
    EXPECT_FALSE(*o.musicEnabled);
    EXPECT_FLOAT_EQ(*o.volume, 30.0f);
    EXPECT_FLOAT_EQ(*o.gamma, 2.5f);
    EXPECT_FALSE(*o.exitOnMouseMove);
    EXPECT_FLOAT_EQ(*o.maxFps, 30.0f);
    EXPECT_FALSE(o.windowId.has_value());
}

TEST(FrontEnd, DaemonWindowsPlayNoMusicAndCapTheFrameRateUnlessAsked)
{
    struct Case {
        std::vector<std::string> args;
        const char* env;
        std::optional<bool> music;
        std::optional<float> maxFps;
    } cases[] = {
        {{"-root"}, nullptr, false, 30.0f},
        {{"-window-id", "0x400001"}, nullptr, false, 30.0f},
        {{}, "0x400001", false, 30.0f},
        {{"-root", "--music", "--max-fps", "0"}, nullptr, true, 0.0f},
        {{"-root", "--max-fps", "60"}, nullptr, false, 60.0f},
        {{"/s"}, nullptr, std::nullopt, std::nullopt},  // full screen keeps the saved settings
        {{"/s", "--window", "--max-fps", "0"}, nullptr, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        FrontEndOptions o;
        ASSERT_TRUE(parse(c.args, o, c.env).ok);
        EXPECT_EQ(o.musicEnabled, c.music) << testing::PrintToString(c.args);
        EXPECT_EQ(o.maxFps, c.maxFps) << testing::PrintToString(c.args);
    }
}

TEST(FrontEnd, WindowIdFromOptionOrEnvironment)
{
    struct Case {
        std::vector<std::string> args;
        const char* env;
        std::optional<std::uint64_t> id;
    } cases[] = {
        {{"-window-id", "0x2a00007"}, nullptr, 0x2a00007},
        {{"--window-id", "1234"}, nullptr, 1234},
        {{}, "0x400001", 0x400001},
        {{}, "4194305", 4194305},
        {{"-window-id", "77"}, "0x400001", 77},  // the option wins
        {{}, "junk", std::nullopt},
        {{}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        FrontEndOptions o;
        ASSERT_TRUE(parse(c.args, o, c.env).ok);
        EXPECT_EQ(o.windowId, c.id) << (c.env ? c.env : "");
    }
}

TEST(FrontEnd, BadInputIsAOneLineError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--size", "640"}, {"--size", "0x480"}, {"--size"}, {"--frames", "-3"},
        {"--clock", "25:00:00"}, {"--clock", "1:2:3"}, {"--seed", "x"}, {"--volume", "101"},
        {"--gamma", "5"}, {"--window-id", "0"}, {"--headless=yes"}, {"--step", "nan"},
    };
    for (const auto& args : cases) {
        FrontEndOptions o;
        FrontEndParse r = parse(args, o);
        EXPECT_FALSE(r.ok) << args[0];
        EXPECT_FALSE(r.error.empty());
    }
    // One line and where the list is, not the list itself.
    FrontEndOptions o;
    const std::string error = parse({"--bogus"}, o).error;
    EXPECT_NE(error.find("'--bogus'"), std::string::npos) << error;
    EXPECT_NE(error.find("--help"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(FrontEnd, InteriorNotInstalledRunsTheDemoAndHelpListsTheInstalledOnes)
{
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("velmora-interiors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data / "velmora" / "interiors" / "attic" / "Models");
    std::ofstream(data / "velmora" / "interiors" / "attic" / "Models" / "test.bss") << "x";
    std::filesystem::create_directories(data / "velmora" / "interiors" / "empty");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"attic", true}, {"nosuch", false}, {"empty", false}, {"../attic", false}};
    for (const Case& c : cases) {
        FrontEndOptions o;
        const FrontEndParse r = parse({"--interior", c.name}, o);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_TRUE(o.interiorGiven);
        EXPECT_EQ(o.contentDir.empty(), !c.found) << c.name;
        EXPECT_EQ(o.missingInterior, c.found ? "" : c.name);
    }
    const std::string line = missingInteriorLine("nosuch");
    EXPECT_NE(line.find("\"nosuch\""), std::string::npos) << line;
    EXPECT_NE(line.find((data / "velmora" / "interiors").string()), std::string::npos) << line;
    EXPECT_NE(line.find("installed: attic)"), std::string::npos) << line;
    EXPECT_NE(frontEndHelp("velmora").find("\n  attic\n"), std::string::npos) << frontEndHelp("velmora");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
}

TEST(FrontEnd, HelpListsEveryOption)
{
    const std::string help = frontEndHelp("velmora");
    for (const char* name : {"--help", "--version", "--window", "--size WxH", "--headless", "--frames N",
                             "--step S", "--clock HH:MM:SS", "--seed N", "--camera N", "--screenshot",
                             "--log FILE", "--media DIR", "--content DIR", "--no-vbo", "--no-occlusion",
                             "--benchmark", "-root", "-window-id", "XSCREENSAVER_WINDOW", "--fps",
                             "--no-fps", "--time", "--no-time", "--24h", "--12h", "--music", "--no-music",
                             "--volume", "--gamma", "--exit-on-mouse-move", "--no-exit-on-mouse-move",
                             "--max-fps", "--antialias", "--no-antialias", "/s", "/c", "/p", "/t"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(RunOverrides, ChangeTheRecordOnly)
{
    velmora::settings::Settings s;
    FrontEndOptions o;
    o.showFps = true;
    o.gamma = 2.5f;
    o.volume = 10.0f;
    o.musicEnabled = false;
    o.antialias = false;
    s.musicEnabled = true;
    applyRunOverrides(s, o);
    EXPECT_FALSE(s.antialias);
    EXPECT_TRUE(s.showFps);
    EXPECT_FLOAT_EQ(s.gamma, 2.5f);
    EXPECT_FLOAT_EQ(s.masterVolume, 10.0f);
    EXPECT_FALSE(s.musicEnabled);
    EXPECT_TRUE(s.showTime);  // untouched
}

}  // namespace
