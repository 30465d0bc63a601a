// The screensaver command line and the front-end options taken out of argv before it.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "core/front_end.h"

using namespace velmora::app;
using namespace velmora::core;

namespace {

struct CommandLineCase {
    const char* text;
    RunMode mode;
    std::uint32_t parentBefore;
    std::uint32_t parentAfter;
};

TEST(CommandLine, ModesAndParentOfEveryCase)
{
    const CommandLineCase cases[] = {
        {"velmora", RunMode::Configure, 0, 0},
        {"\"/usr/bin/velmora\"", RunMode::Configure, 0, 0},
        {"velmora hello world", RunMode::Configure, 0, 0},
        {"velmora /S", RunMode::Run, 0, 0},
        {"velmora /s", RunMode::Run, 0, 0},
        {"velmora -s", RunMode::Run, 0, 0},
        {"velmora /a", RunMode::Run, 0, 0},
        {"velmora /", RunMode::Run, 0, 0},
        {"velmora -", RunMode::Run, 0, 0},
        {"velmora /p 4711", RunMode::Preview, 0, 4711},
        {"velmora /P:4711", RunMode::Preview, 0, 4711},
        {"velmora /p:1234", RunMode::Preview, 0, 1234},
        {"velmora /p", RunMode::Preview, 0, 0},
        {"velmora /p", RunMode::Preview, 99, 99},          // no digit: the handle keeps its value
        {"velmora /p abc 12", RunMode::Preview, 0, 12},
        {"velmora /p 0x400000", RunMode::Preview, 0, 0x400000},  // as xwininfo prints it
        {"velmora /p:0X1a2B", RunMode::Preview, 0, 0x1a2b},
        {"velmora /p 0x", RunMode::Preview, 0, 0},               // no hex digit: the decimal 0
        {"velmora /p 012", RunMode::Preview, 0, 12},
        {"velmora /t", RunMode::Preview, 77, 77},
        {"velmora /T", RunMode::Preview, 0, 0},
        {"velmora /c:4711", RunMode::Configure, 0, 4711},
        {"velmora /c", RunMode::Configure, 55, 0},          // no digit: the handle becomes 0
        {"velmora -C 8", RunMode::Configure, 0, 8},
        {"\"C:\\my savers\\a-b /p\\x.scr\"", RunMode::Configure, 0, 0},
        {"\"C:\\my-savers\\x.scr\" /s", RunMode::Run, 0, 0},
        {"\"C:\\my-savers\\x.scr\" /p 5", RunMode::Preview, 0, 5},
        {"savers\\a b\\x-y.scr", RunMode::Run, 0, 0},       // "-" after a blank in an unquoted path
        {"savers\\a b\\x-c.scr", RunMode::Configure, 0, 0},
        {"/s", RunMode::Configure, 0, 0},                   // the file name is skipped, nothing after
        {"\"unclosed /s", RunMode::Configure, 0, 0},        // a missing closing quote ends the text
        {"", RunMode::Configure, 0, 0},
        {"velmora  /s", RunMode::Run, 0, 0},
        {"velmora x/p7", RunMode::Preview, 0, 7},
    };
    for (const CommandLineCase& c : cases) {
        gParentWindow = c.parentBefore;
        EXPECT_EQ(parseCommandLine(c.text), c.mode) << c.text;
        EXPECT_EQ(gParentWindow, c.parentAfter) << c.text;
    }
}

TEST(CommandLine, ADaemonWindowWithoutASwitchRunsAndAnExplicitConfigureStays)
{
    const struct {
        const char* text;
        bool daemonWindow;
        RunMode mode;
    } cases[] = {
        {"\"/usr/bin/velmora\"", true, RunMode::Run},          // -root or -window-id, nothing else
        {"\"/usr/bin/velmora\"", false, RunMode::Configure},
        {"\"/usr/bin/velmora\" /c", true, RunMode::Configure},  // the switch says so
        {"\"/usr/bin/velmora\" -c:4711", true, RunMode::Configure},
        {"\"/usr/bin/velmora\" /p 5", true, RunMode::Preview},
        {"\"/usr/bin/velmora\" /s", true, RunMode::Run},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseRunMode(c.text, c.daemonWindow), c.mode) << c.text << (c.daemonWindow ? " in a window" : "");
}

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

TEST(FrontEnd, BadInputIsAnErrorListingTheOptions)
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
    FrontEndOptions o;
    EXPECT_NE(parse({"--bogus"}, o).error.find("--screenshot FILE.png"), std::string::npos);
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
                             "--max-fps", "/s", "/c", "/p", "/t"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
