// The real program, headless over the demo interior, allocates nothing in its own code once the
// scene has loaded: a run of two frames and a run of a whole tour (every track, so every room
// with its particles, instances, the orrery and the clock) make the same number of allocations
// outside the OpenGL driver. The counter is preloaded into the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace fs = std::filesystem;

namespace {

struct Counts {
    long ours = -1, driver = -1;
};

std::string fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

Counts countRun(const fs::path& dir, int frames)
{
    const fs::path counts = dir / ("counts-" + std::to_string(frames));
    velmora::test::ChildLaunch launch;
    // At step 40 each frame takes the camera 3 keys on: 3000 frames fly every track of the tour
    // (about 7600 keys) at least once.
    launch.argv = {fromEnvironment("VELMORA_EXE"), "--headless", "--size", "48x36", "--frames", std::to_string(frames),
                 "--step", "40", "--seed", "3", "--no-music", "/s"};
    launch.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "VELMORA_NO_MESSAGE_BOX=1",
                        "LD_PRELOAD=" + fromEnvironment("VELMORA_ALLOCATION_COUNTER"),
                        "ALLOCATION_COUNT_FILE=" + counts.string(), "DISPLAY", "WAYLAND_DISPLAY"};
    launch.output = "/dev/null";
    EXPECT_EQ(velmora::test::runChild(launch), 0) << frames << " frames";
    Counts c;
    std::ifstream(counts) >> c.ours >> c.driver;
    return c;
}

TEST(SteadyFrames, AllocateNothingInOurCode)
{
    const std::string counter = fromEnvironment("VELMORA_ALLOCATION_COUNTER"), exe = fromEnvironment("VELMORA_EXE");
    if (counter.empty() || exe.empty() || !fs::exists(counter) || !fs::exists(exe))
        GTEST_SKIP() << "the program or the allocation counter is not built in this configuration";
    const fs::path dir = fs::temp_directory_path() / ("velmora-allocations-" + std::to_string(getpid()));
    fs::create_directories(dir / "config" / "Ondrik Studio");
    // The frame rate and the clock on screen, so that the overlay's texts are drawn too.
    std::ofstream(dir / "config" / "Ondrik Studio" / "Velmora 3D Screensaver.conf")
        << "Resolution:=3\nGamma:=3\nFps:=1\nClock:=1\nExitMM:=0\nEnable sound:=0\nEnable music:=0\n"
           "Music volume:=50\nSound volume:=50\nUsemon:=0\nStyle24h:=0\n";
    // Two frames: the load and the first steps; then the whole tour.
    const Counts loaded = countRun(dir, 2);
    const Counts tour = countRun(dir, 3000);
    ASSERT_GT(loaded.ours, 1000) << "the counter did not run";
    EXPECT_EQ(tour.ours, loaded.ours) << (tour.ours - loaded.ours) << " allocations in 2998 frames of the tour (driver: "
                                      << loaded.driver << ", " << tour.driver << ")";
    fs::remove_all(dir);
}

}  // namespace
