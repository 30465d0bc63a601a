// The real program, headless over the demo interior, allocates nothing in its own code once the
// frames are steady: two runs that differ only in their frame count make the same number of
// allocations outside the OpenGL driver. The counter is preloaded into the program.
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

Counts countRun(const fs::path& dir, const std::string& camera, int frames)
{
    const fs::path counts = dir / ("counts-" + camera + "-" + std::to_string(frames));
    velmora::test::ChildSpec spec;
    spec.argv = {fromEnvironment("VELMORA_EXE"), "--headless", "--size", "96x72", "--frames", std::to_string(frames),
                 "--step", "1", "--seed", "3", "--camera", camera, "--no-music", "/s"};
    spec.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "VELMORA_NO_MESSAGE_BOX=1",
                        "LD_PRELOAD=" + fromEnvironment("VELMORA_ALLOCATION_COUNTER"),
                        "ALLOCATION_COUNT_FILE=" + counts.string(), "DISPLAY", "WAYLAND_DISPLAY"};
    spec.output = "/dev/null";
    EXPECT_EQ(velmora::test::runChild(spec), 0) << "camera " << camera;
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
    // The study's fire and the observatory: particles, instances, the orrery and the clock.
    for (const std::string camera : {"4", "6"}) {
        const Counts warm = countRun(dir, camera, 300);
        const Counts longer = countRun(dir, camera, 600);
        ASSERT_GT(warm.ours, 1000) << "the counter did not run";
        EXPECT_EQ(longer.ours, warm.ours) << "camera " << camera << ": " << (longer.ours - warm.ours)
                                          << " allocations in 300 more frames (driver: " << warm.driver << ", "
                                          << longer.driver << ")";
    }
    fs::remove_all(dir);
}

}  // namespace
