// The saver itself under AddressSanitizer and UndefinedBehaviorSanitizer (the sanitizer build
// only): the demo headless on the default path (vertex buffers, occlusion queries) over several
// tracks, and a run with music on that a damaged sprite ends, which must end cleanly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/programs.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
    int status = -1;
    std::string out, err, log;
};

class SanitizedRun : public ::testing::Test {
protected:
    std::string program;
    fs::path dir;

    void SetUp() override
    {
        const char* exe = std::getenv("VELMORA_EXE");
        if (!exe || !fs::exists(exe))
            GTEST_SKIP() << "the sanitized saver is not built (VELMORA_EXE)";
        program = exe;
        std::string pattern = (fs::temp_directory_path() / "velmora-sanitized-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    RunResult run(const std::vector<std::string>& args)
    {
        velmora::test::ChildLaunch launch;
        launch.argv = {program, "--headless", "--size", "160x120", "--log", (dir / "run.log").string()};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        // The GL driver, unloaded at exit, leaves allocations that LeakSanitizer cannot name;
        // the unit tests check our own.
        const char* options = std::getenv("ASAN_OPTIONS");
        launch.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "XDG_RUNTIME_DIR=" + dir.string(),
                            "VELMORA_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=disk",
                            "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(), "DISPLAY", "WAYLAND_DISPLAY",
                            "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0"};
        launch.output = (dir / "out.txt").string();
        launch.errors = (dir / "err.txt").string();
        RunResult r;
        r.status = velmora::test::runChild(launch);
        r.out = readText(dir / "out.txt");
        r.err = readText(dir / "err.txt");
        r.log = readText(dir / "run.log");
        return r;
    }

    static void expectNoReport(const RunResult& r)
    {
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
};

TEST_F(SanitizedRun, TheDemoRunsCleanlyOnBuffersAndQueriesOverSeveralTracks)
{
    const RunResult r = run({"--frames", "600", "--step", "30", "--seed", "3", "--no-music", "--benchmark", "/s"});
    EXPECT_EQ(r.status, 0) << r.err;
    expectNoReport(r);
    EXPECT_NE(r.log.find("VBO supported\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("ARB_Occlusion_querry supported\n"), std::string::npos) << r.log;
    EXPECT_NE(r.out.find("\"frames\": 600,"), std::string::npos) << r.out;
    const std::size_t visits = r.out.find("\"camera_visits\": ");
    ASSERT_NE(visits, std::string::npos) << r.out;
    EXPECT_GE(std::atoi(r.out.c_str() + visits + 17), 3) << r.out;
}

TEST_F(SanitizedRun, ADamagedSpriteEndsARunWithMusicCleanly)
{
    // The demo's media as a content folder, with a sprite whose depth no decoder supports.
    const fs::path content = dir / "content";
    if (!velmora::test::makeDemoContent(content))
        GTEST_SKIP() << "no baked media (VELMORA_BAKED_DIR)";
    fs::remove(content / "Sprites" / "spr_flame2.tga");
    const char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0, 'x', 'y'};
    std::ofstream(content / "Sprites" / "spr_flame2.tga", std::ios::binary).write(tga, sizeof tga);
    // An end that raced a thread (the mixer's, the image decoder's) would show in some runs only.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const RunResult r = run({"--size", "96x72", "--frames", "600", "--step", "10", "--music", "--content", content.string(), "/s"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Unable open Sprites/spr_flame2.tga"), std::string::npos) << r.err;
        expectNoReport(r);
    }
}

}  // namespace
