// A short headless run traced with apitrace on EGL, replayed, and the replayed last frame
// compared with the program's own screenshot: every GL call, extension entry points included,
// goes through the context's own platform, so the trace holds them all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png_image.h"
#include "testing/child_process.h"
#include "testing/programs.h"

namespace fs = std::filesystem;

namespace {

// Runs argv with extra NAME=VALUE environment entries, standard output to `out`; the status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& out)
{
    velmora::test::ChildLaunch launch{argv, {"DISPLAY", "WAYLAND_DISPLAY"}, out.string(), "/dev/null"};
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    return velmora::test::runChild(launch);
}

std::string readText(const fs::path& path)
{
    // A file that cannot be opened yields an empty string, so this can be used freely in failure
    // messages.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

velmora::platform::RgbImage readPng(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return velmora::platform::decodePng(bytes);
}

bool onPath(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    // Empty entries are skipped; a shell would read them as the current directory.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

TEST(TraceReplay, ReplayedFrameIsTheProgramsOwnScreenshot)
{
    const std::string exe = velmora::test::saverProgram();
    if (exe.empty())
        GTEST_SKIP() << "the program is not built in this configuration";
    if (!onPath("apitrace") || !onPath("eglretrace"))
        GTEST_SKIP() << "apitrace is not installed (Debian package apitrace)";
    const fs::path dir = fs::temp_directory_path() / ("velmora-trace-" + std::to_string(::getpid()));
    // Process ids are reused, so a directory left by an earlier run could otherwise add old
    // snapshots to the count.
    fs::remove_all(dir);
    fs::create_directories(dir / "snapshots");
    // The configuration directory lies inside the temporary one, so the user's own settings cannot
    // change the picture.
    const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                               "VELMORA_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy"};

    // Past the start-up fade, on the orrery: buffers, queries and textures all in use.
    const fs::path trace = dir / "run.trace", shot = dir / "own.png";
    // Seed, step, camera and clock time are all fixed, so the picture does not depend on when the
    // test runs. The screenshot comes from the traced run itself, not from a second one.
    const int traced = run({"apitrace", "trace", "--api", "egl", "-o", trace.string(), exe, "--headless", "--size",
                            "200x150", "--frames", "30", "--step", "20", "--seed", "1", "--camera", "8", "--clock",
                            "10:10:30", "--no-music", "--screenshot", shot.string(), "/s"},
                           environment, dir / "trace.txt");
    // Up to here a failure only skips the test; from the next check on, a missing result fails it.
    if (traced != 0 || !fs::exists(trace))
        GTEST_SKIP() << "apitrace could not trace here (status " << traced << ")";
    ASSERT_TRUE(fs::exists(shot));

    // The extension entry points are in the trace.
    ASSERT_EQ(run({"apitrace", "dump", "--color=never", "--grep=glBindBuffer|glBufferData|glBeginQuery|glEndQuery",
                   trace.string()},
                  {}, dir / "dump.txt"),
              0);
    const std::string dump = readText(dir / "dump.txt");
    // The opening bracket demands the exact name: glBindBufferBase would pass the grep above, but
    // not this search.
    for (const char* call : {"glBindBuffer(", "glBufferData(", "glBeginQuery(", "glEndQuery("})
        EXPECT_NE(dump.find(call), std::string::npos) << call << " missing from the trace";

    // Replayed without a display, a snapshot at every frame's swap.
    const int replayed = run({"eglretrace", "--headless", "-s", (dir / "snapshots").string() + "/", trace.string()},
                             {"WAFFLE_PLATFORM=surfaceless_egl"}, dir / "replay.txt");
    ASSERT_EQ(replayed, 0) << readText(dir / "replay.txt");
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(dir / "snapshots"))
        snapshots.push_back(entry.path());
    // This also guards back() below, which must not be called on an empty vector.
    ASSERT_GE(snapshots.size(), 30u) << "a snapshot at every frame";
    // Directory iteration has no defined order; sorted by name, the last entry is taken as the
    // last frame.
    std::sort(snapshots.begin(), snapshots.end());

    const velmora::platform::RgbImage own = readPng(shot), replay = readPng(snapshots.back());
    ASSERT_EQ(own.width, 200);
    // Equal sizes are a precondition of the loop below, which indexes both pixel arrays with one
    // counter.
    ASSERT_EQ(replay.width, own.width);
    ASSERT_EQ(replay.height, own.height);
    std::size_t differing = 0;
    // Counts channel values, not pixels, and allows a rounding difference of 2: 100 against 102
    // passes, 100 against 103 counts.
    for (std::size_t i = 0; i < own.pixels.size(); ++i)
        differing += std::abs(int(own.pixels[i]) - int(replay.pixels[i])) > 2;
    EXPECT_EQ(differing, 0u) << "the replayed last frame differs from the screenshot";
    // Not a black frame: the orrery is in view.
    long sum = 0;
    for (std::uint8_t v : own.pixels)
        sum += v;
    // The mean over all channel values, in whole numbers: 200 x 150 x 3 is 90000 values, so their
    // sum must reach 2790000 for a mean of 31. Two equally black pictures would pass the
    // comparison above but fail here.
    EXPECT_GT(sum / long(own.pixels.size()), 30);
    // Reached only when no assertion has returned early, so after such a failure the trace and the
    // snapshots remain for inspection.
    fs::remove_all(dir);
}

}  // namespace
