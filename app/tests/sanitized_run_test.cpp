// The saver itself under AddressSanitizer and UndefinedBehaviorSanitizer (the sanitizer build
// only): the demo headless on the default path (vertex buffers, occlusion queries) over several
// tracks, and a run with music on that a damaged sprite ends, which must end cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen((dir / "out.txt").c_str(), "w", stdout) || !std::freopen((dir / "err.txt").c_str(), "w", stderr))
                ::_exit(126);
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            ::setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", (dir / "audio.raw").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            // The GL driver, unloaded at exit, leaves allocations that LeakSanitizer cannot
            // name; the unit tests check our own.
            const char* options = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
            std::vector<std::string> all{program, "--headless", "--size", "160x120", "--log", (dir / "run.log").string()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    const char* baked = std::getenv("VELMORA_BAKED_DIR");
    if (!baked || !fs::is_directory(fs::path(baked) / "Sprites"))
        GTEST_SKIP() << "no baked media (VELMORA_BAKED_DIR)";
    // The demo's media as a content folder (linked, not copied, where the file system allows),
    // with a sprite whose depth no decoder supports.
    const fs::path content = dir / "content";
    fs::create_directories(content);
    for (const char* folder : {"Models", "Textures", "Sprites", "Particles", "Music"}) {
        std::error_code ec;
        fs::copy(fs::path(baked) / folder, content / folder, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        if (ec)
            fs::copy(fs::path(baked) / folder, content / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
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
