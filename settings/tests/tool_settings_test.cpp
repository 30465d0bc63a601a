// velmora-tool cmdline, defaults, uitext and settings, and the entry's own options, run as the
// real programs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/tests/test_support.h"
#include "testing/child_process.h"
#include "testing/programs.h"

using velmora::settings::testsupport::ConfigHome;
using velmora::settings::testsupport::readText;
using velmora::settings::testsupport::writeText;

namespace {

using RunResult = velmora::test::ChildOutput;

// Runs one program to its end and returns its exit status with both output streams. The empty
// environment list adds no changes, so the child inherits the test's environment as it stands at
// the call, including what SetUp removed. Each call is a new process, so state passes from one run
// to the next only through files such as the store.
RunResult run(const std::vector<std::string>& argv) { return velmora::test::runChildCaptured({argv, {}, {}, {}}); }

// The path of the tool to run; empty means it was not given, which SetUp turns into a skip.
std::string tool() { return velmora::test::toolProgram(); }

// Fixture for the tool's tests. GoogleTest builds a new object for each test, so each one gets its
// own `home`, already constructed when SetUp runs.
class ToolSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so `run` is never called with an
        // empty program name.
        if (tool().empty())
            GTEST_SKIP() << "VELMORA_TOOL is not set";
        // These go before any child starts, because children copy the environment at launch. With
        // a display left set, the fallback size expected further down would depend on the machine.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }
    ConfigHome home;
};

TEST_F(ToolSettings, CmdlineGivesModeAndParent)
{
    // The expected values fix these rules: no switch configures, the letter's case does not
    // matter, and an unknown or absent letter after the slash runs. A quoted program path is
    // passed over whole, so its "/p" or "-s" does not count. An unquoted path with a space is not:
    // "savers\a b\x-y.scr" gives Run. The parent is the number after the switch, past a word such
    // as "abc", or 0 without one.
    const std::pair<const char*, const char*> cases[] = {
        {"velmora", R"({"mode": "Configure", "parent": 0})"},
        {"velmora words only", R"({"mode": "Configure", "parent": 0})"},
        {"velmora /S", R"({"mode": "Run", "parent": 0})"},
        {"velmora /s", R"({"mode": "Run", "parent": 0})"},
        {"velmora -s", R"({"mode": "Run", "parent": 0})"},
        {"velmora /a", R"({"mode": "Run", "parent": 0})"},
        {"velmora /", R"({"mode": "Run", "parent": 0})"},
        {"velmora /p 4711", R"({"mode": "Preview", "parent": 4711})"},
        {"velmora /P:4711", R"({"mode": "Preview", "parent": 4711})"},
        {"velmora /p", R"({"mode": "Preview", "parent": 0})"},
        {"velmora /t", R"({"mode": "Preview", "parent": 0})"},
        {"velmora /c:4711", R"({"mode": "Configure", "parent": 4711})"},
        {"velmora /c", R"({"mode": "Configure", "parent": 0})"},
        {"\"C:\\a-b\\x /p.scr\"", R"({"mode": "Configure", "parent": 0})"},
        {"\"C:\\my-savers\\x.scr\" /s", R"({"mode": "Run", "parent": 0})"},
        {"savers\\a b\\x-y.scr", R"({"mode": "Run", "parent": 0})"},
        {"velmora /p abc 12", R"({"mode": "Preview", "parent": 12})"},
    };
    for (const auto& [text, json] : cases) {
        // The whole command line goes as a single argument, with no shell in between, so its
        // quotes and backslashes reach the tool unchanged.
        RunResult r = run({tool(), "cmdline", text});
        EXPECT_EQ(r.status, 0) << text << r.err;
        // Compared in full, so extra output or a missing line end fails as well.
        EXPECT_EQ(r.out, std::string(json) + "\n") << text;
    }
}

TEST_F(ToolSettings, FirstSettingsRunWritesTheStore)
{
    RunResult r = run({tool(), "settings"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole file is compared, so the order of the entries, their spelling and the final line
    // end are fixed here too.
    EXPECT_EQ(readText(home.storeFile()),
              "Resolution:=3\nGamma:=3\nFps:=0\nClock:=1\nExitMM:=0\nEnable sound:=1\n"
              "Enable music:=1\nMusic volume:=50\nSound volume:=50\nUsemon:=1\nStyle24h:=0\n");
    // No display here: the desktop entry takes the fallback size.
    EXPECT_NE(r.out.find(R"("currentMode": 10, "videoMode": {"width": 1024, "height": 768, "bitsPerPixel": 16})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("gamma": 3,)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("path": ")" + home.storeFile().string() + "\""), std::string::npos);

    // A hand-edited "Gamma:" of 2 loads as 2; the store is not rewritten.
    std::string text = readText(home.storeFile());
    // "Gamma:=3" is 8 characters long, so exactly the entry is replaced and its line end stays.
    text.replace(text.find("Gamma:=3"), 8, "Gamma:=2");
    writeText(home.storeFile(), text);
    r = run({tool(), "settings"});
    EXPECT_NE(r.out.find(R"("gamma": 2,)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("interior": 0, "interiorName": "")"), std::string::npos) << r.out;
    // Compared with the edited text, so a run that put the default 3 back or reordered the file
    // would fail.
    EXPECT_EQ(readText(home.storeFile()), text);

    // The interior the dialog stored (one not installed here has no name).
    writeText(home.storeFile(), text + "Interior:=4711\n");
    // The entry was absent before and read as 0; now the number is reported although no name is
    // found for it.
    r = run({tool(), "settings"});
    EXPECT_NE(r.out.find(R"("interior": 4711, "interiorName": "")"), std::string::npos) << r.out;
}

TEST_F(ToolSettings, UnwritableStoreIsReportedInOneLineAndFails)
{
    // A plain file stands where a folder is needed. Unlike removed permissions, this stops the
    // write even when the tests run as root.
    writeText(home.dir() / "Ondrik Studio", "not a folder");
    RunResult r = run({tool(), "settings"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(R"("gamma": 3,)"), std::string::npos) << r.out;  // the defaults, all the same
    // Counting line ends checks that the message is one complete line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot save the settings"), std::string::npos) << r.err;
}

TEST_F(ToolSettings, DefaultsAndUiText)
{
    RunResult r = run({tool(), "defaults"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The values are JSON strings even for numbers and switches: "3" and "true", not 3 and true.
    EXPECT_NE(r.out.find(R"({"key": "currres", "value": "3"})"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"key": "gamma", "value": "3"})"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"key": "sfx", "value": "true"})"), std::string::npos) << r.out;

    r = run({tool(), "uitext", "SHOW_FPS"});
    EXPECT_EQ(r.status, 0);
    // The key comes back as it was typed, in capitals, though the lookup ignores case.
    EXPECT_EQ(r.out, R"({"key": "SHOW_FPS", "text": "Show FPS"})" "\n");
    // The Options dialog's Interior row, from the table like every other caption.
    for (const auto& [key, caption] : {std::pair{"interior", "Interior"}, {"the_demo_house", "The demo house"}}) {
        r = run({tool(), "uitext", key});
        EXPECT_EQ(r.status, 0) << key;
        EXPECT_EQ(r.out, std::string(R"({"key": ")") + key + R"(", "text": ")" + caption + "\"}\n");
    }
    r = run({tool(), "uitext", "about_window_text"});
    EXPECT_NE(r.out.find(R"("lines": ["Velmora 3D Screensaver", "", )"), std::string::npos) << r.out;
    r = run({tool(), "uitext", "no_such_key"});
    // A missing key has an empty text in the table lookup, so the tool must report it by status
    // and message for a caller to notice.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no_such_key"), std::string::npos);
}

// Fixture for the saver program itself, skipped when its path is not given. It clears the display
// variables so that a run cannot open a window on the desktop of whoever starts the tests.
class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora = velmora::test::saverProgram();
        if (velmora.empty())
            GTEST_SKIP() << "VELMORA_EXE is not set";
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    std::string velmora;
    ConfigHome home;
};

TEST_F(Entry, HelpVersionAndUnknownOptions)
{
    RunResult r = run({velmora, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--screenshot FILE.png"), std::string::npos);
    EXPECT_NE(r.out.find("/p N"), std::string::npos);
    r = run({velmora, "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Velmora 3D Screensaver"), std::string::npos);
    // The valid "/s" comes first on purpose: a bad option after it must still stop the run before
    // anything starts.
    r = run({velmora, "/s", "--no-such-option"});
    EXPECT_EQ(r.status, 1);
    // One line pointing at --help, not the whole list.
    EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos);
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(home.storeFile()));  // nothing ran
}

TEST_F(Entry, ConfigureWithoutDisplayReportsAndSeedsTheStore)
{
    // No switch configures; with no display the dialog cannot open and says so.
    RunResult r = run({velmora});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    // The store exists although the program failed, so the defaults are saved before the dialog is
    // tried.
    EXPECT_NE(readText(home.storeFile()).find("Usemon:=1\n"), std::string::npos);
}

TEST_F(Entry, RunWritesTheLogAndKeepsOverridesOutOfTheStore)
{
    const std::string log = (home.dir() / "velmora.log").string();
    RunResult r = run({velmora, "/s", "--headless", "--size", "64x48", "--frames", "2", "--fps",
                       "--gamma", "1", "--no-music", "--log", log});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string lines = readText(log);
    // `rfind` with position 0 matches only at the start, so these must be the log's first two
    // lines.
    EXPECT_EQ(lines.rfind("Starting...\nStarting init OpenGL\n", 0), 0u) << lines;
    // The first start saved the defaults; the run's own settings were not written.
    const std::string store = readText(home.storeFile());
    // The run was given --fps and --gamma 1; had they leaked into the store, it would not hold the
    // defaults 0 and 3 checked here.
    EXPECT_NE(store.find("Fps:=0\n"), std::string::npos) << store;
    EXPECT_NE(store.find("Gamma:=3\n"), std::string::npos) << store;
}

}  // namespace
