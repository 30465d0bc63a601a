// The screensaver command line: the run mode and the preview parent of every form.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "core/run_mode.h"

using namespace velmora::app;
using namespace velmora::core;

namespace {

// One row: a whole command line, file name first, and what reading it must give. The parent window
// needs two values because a switch may set it, leave it alone or reset it.
struct CommandLineCase {
    const char* text;
    RunMode mode;
    std::uint32_t parentBefore;
    std::uint32_t parentAfter;
};

// parseCommandLine returns the mode but passes the parent window through the global gParentWindow.
// Each row therefore sets that global first; otherwise the 4711 of one row would still be there
// when a bare "/p" expects 0.
TEST(CommandLine, ModesAndParentOfEveryCase)
{
    // The first word, or the quoted text, is the file name and is skipped. After it the first "/"
    // or "-" counts, even inside a word as in "x/p7", and the letter behind it picks the mode; an
    // unlisted letter such as "/a", or none at all, means Run.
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
        // The call has to come before the check of gParentWindow, which it may change. EXPECT lets
        // the remaining rows run after a failure, and the streamed text names the row.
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

}  // namespace
