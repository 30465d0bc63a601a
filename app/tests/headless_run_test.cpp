// The real program run headless: exit status, the screenshot, the log's lines in order, the
// benchmark line, deterministic frame-rate figures and an end by SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_image.h"
#include "scene/bss_writer.h"
#include "testing/child_process.h"
#include "testing/programs.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string output;
    std::string errors;
    long peakMemoryKb = 0;
};

class HeadlessRun : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            GTEST_SKIP() << "the program is not built in this configuration";
        dir = fs::temp_directory_path() / ("velmora-run-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
    }

    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts the program with extra environment NAME=VALUE entries; its standard output and
    // standard error go to files.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
    {
        velmora::test::ChildLaunch launch;
        launch.argv = {program};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "VELMORA_NO_MESSAGE_BOX=1", "DISPLAY",
                            "WAYLAND_DISPLAY"};
        launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
        launch.output = (dir / "stdout.txt").string();
        launch.errors = (dir / "stderr.txt").string();
        return velmora::test::startChild(launch);
    }

    Result finish(pid_t pid)
    {
        Result result;
        rusage usage{};
        result.status = velmora::test::waitChild(pid, &usage);
        result.peakMemoryKb = usage.ru_maxrss;
        result.output = readText(dir / "stdout.txt");
        result.errors = readText(dir / "stderr.txt");
        return result;
    }

    Result run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
    {
        return finish(start(args, environment));
    }

    // Waits (up to `patience`) for `marker` in the log, lets the run go on for `settle`, then sends
    // SIGTERM and checks that the run ends with status 0 within a second.
    void expectPromptSigterm(pid_t pid, const std::string& marker, std::chrono::milliseconds patience,
                             std::chrono::milliseconds settle)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (readText(log()).find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(settle);
        const auto sent = std::chrono::steady_clock::now();
        ::kill(pid, SIGTERM);
        const Result result = finish(pid);
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(result.status, 0);
        EXPECT_LT(took, std::chrono::seconds(1));
    }

    static std::string readText(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir / "run.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string log() const { return (dir / "run.log").string(); }

    // Each expected prefix appears in this order (other lines may sit between them).
    static void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
    {
        std::size_t at = 0;
        for (const std::string& prefix : prefixes) {
            while (at < lines.size() && lines[at].rfind(prefix, 0) != 0)
                ++at;
            ASSERT_LT(at, lines.size()) << "missing or out of order: \"" << prefix << "\"";
            ++at;
        }
    }

    static std::string lineStarting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return line;
        return {};
    }

    static velmora::platform::RgbImage readPng(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        return velmora::platform::decodePng(bytes);
    }

    static double meanLevel(const velmora::platform::RgbImage& image)
    {
        double sum = 0.0;
        for (std::uint8_t v : image.pixels)
            sum += v;
        return image.pixels.empty() ? 0.0 : sum / static_cast<double>(image.pixels.size());
    }

    static int maxLevel(const velmora::platform::RgbImage& image)
    {
        int level = 0;
        for (std::uint8_t v : image.pixels)
            level = std::max<int>(level, v);
        return level;
    }

    std::string program;
};

TEST_F(HeadlessRun, StartUpFadeCoversTheFirstFramesAndThenClears)
{
    // Without the clock overlay everything on screen lies under the black cover.
    const std::string early = (dir / "early.png").string(), late = (dir / "late.png").string();
    ASSERT_EQ(run({"--headless", "--size", "320x240", "--frames", "30", "--step", "1", "--no-time", "--screenshot", early, "/s"}).status, 0);
    ASSERT_EQ(run({"--headless", "--size", "320x240", "--frames", "150", "--step", "1", "--no-time", "--screenshot", late, "/s"}).status, 0);
    const auto covered = readPng(early), clear = readPng(late);
    ASSERT_EQ(covered.width, 320);
    ASSERT_EQ(clear.width, 320);
    // Cover opacity after 30 steps: 1 - 11 * 0.015 = 0.835, so nothing is brighter than 0.165.
    EXPECT_LE(maxLevel(covered), 44);
    // By frame 150 the cover is gone: the interior shows at full brightness.
    EXPECT_GT(meanLevel(clear), 3.0 * meanLevel(covered));
    EXPECT_GT(maxLevel(clear), 100);
}

TEST_F(HeadlessRun, ThirtyFramesGiveADarkPictureAndTheLogInOrder)
{
    const std::string shot = (dir / "shot.png").string();
    const Result result =
        run({"--headless", "--size", "1024x768", "--frames", "30", "--step", "1", "--log", log(), "--screenshot", shot, "/s"});
    ASSERT_EQ(result.status, 0) << result.output;

    const auto image = readPng(shot);
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 768);
    // The fade-in cover is still almost opaque after 30 frames (the clock is drawn above it).
    EXPECT_LT(meanLevel(image), 25.0);

    const auto lines = logLines();
    expectInOrder(lines, {"Starting...", "Starting init OpenGL", "Creating window...", "Window is create",
                          "Video card: ", "Vendor: ", "OpenGL version : ", "Max Texture Units: ",
                          "VBO supported", "ARB_Occlusion_querry supported", "Occlussion querry bit: ",
                          "Model manager init", "No RandR gamma on this display: the gamma ramp stays as it is",
                          "initializing font...", "Loading data...", "Loading models", "OpenGL initialized",
                          "Max fps: ", "Min fps: ", "Fps: "});
    EXPECT_EQ(lineStarting(lines, "Video card: ").size() > std::string("Video card: ").size(), true);
    // The offscreen driver has no gamma: said once; no ramp is read, set or put back, so none of
    // the gamma figures is logged.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No RandR gamma on this display: the gamma ramp stays as it is"), 1);
    for (const char* figure : {"Old Gamma: ", "New Gamma: ", "Set old Gamma: "})
        EXPECT_EQ(lineStarting(lines, figure), "") << figure;
    // Thirty frames never close a one-second window at 55 frames per second.
    EXPECT_EQ(lineStarting(lines, "Max fps: "), "Max fps: 0");
    EXPECT_EQ(lineStarting(lines, "Min fps: "), "Min fps: 10000");
    EXPECT_EQ(lineStarting(lines, "Fps: "), "Fps: 5000");
}

TEST_F(HeadlessRun, FixedStepGivesFixedFrameRateFigures)
{
    const Result result = run({"--headless", "--size", "320x240", "--frames", "120", "--step", "1", "--log", log(), "/s"});
    ASSERT_EQ(result.status, 0);
    const auto lines = logLines();
    // One step of 1 is 1/55 s of the millisecond clock: the first window of just over a second
    // closes after 56 frames, the second after 55 more.
    EXPECT_EQ(lineStarting(lines, "Max fps: "), "Max fps: 56");
    EXPECT_EQ(lineStarting(lines, "Min fps: "), "Min fps: 55");
    EXPECT_EQ(lineStarting(lines, "Fps: "), "Fps: 55.5");
}

TEST_F(HeadlessRun, ForcedOffCapabilitiesAreLoggedAsUnsupported)
{
    const Result result =
        run({"--headless", "--size", "320x240", "--frames", "3", "--no-vbo", "--no-occlusion", "--log", log(), "/s"});
    ASSERT_EQ(result.status, 0);
    const auto lines = logLines();
    expectInOrder(lines, {"VBO not supported!", "ARB_Occlusion_querry not supported!", "Model manager init"});
    EXPECT_EQ(lineStarting(lines, "Occlussion querry bit: "), "");
}

TEST_F(HeadlessRun, BenchmarkPrintsOneJsonLine)
{
    const Result result = run({"--headless", "--size", "320x240", "--frames", "25", "--benchmark", "/s"});
    ASSERT_EQ(result.status, 0);
    std::istringstream out(result.output);
    std::string line, json;
    int jsonLines = 0;
    while (std::getline(out, line))
        if (!line.empty() && line.front() == '{') {
            json = line;
            ++jsonLines;
        }
    ASSERT_EQ(jsonLines, 1) << result.output;
    EXPECT_NE(json.find("\"frames\": 25"), std::string::npos) << json;
    for (const char* key : {"\"mean_ms\": ", "\"median_ms\": ", "\"p99_ms\": "}) {
        const auto at = json.find(key);
        ASSERT_NE(at, std::string::npos) << key << " in " << json;
        EXPECT_GT(std::stod(json.substr(at + std::string(key).size())), 0.0) << key;
    }
}

TEST_F(HeadlessRun, OffscreenFramesFinishWithinTheirOwnFrameTime)
{
    // Without occlusion queries nothing reads the picture back during the run; each frame must
    // still be drawn within the time the benchmark gives it, as the query variant's frames are
    // (their readback waits for the frame before), and no frame may be left queued.
    // One rasteriser thread keeps the GL work well behind the issuing of the commands. Both runs
    // fly the same track, so their frames cost the same.
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto meanMs = [](const Result& result) {
        const auto at = result.output.find("\"mean_ms\": ");
        return at == std::string::npos ? 0.0 : std::stod(result.output.substr(at + 11));
    };
    auto runFrames = [&](int frames, bool queries) {
        std::vector<std::string> args{"--headless", "--size", "640x360", "--frames", std::to_string(frames),
                                      "--no-music", "--benchmark", "--camera", "0", "--seed", "1", "/s"};
        if (!queries)
            args.insert(args.begin(), "--no-occlusion");
        return run(args);
    };
    const Result one = runFrames(1, false);
    // A loop that runs ahead of the rasteriser reports well under the real frame time in every
    // round; a busy machine can slow one run of a pair, so up to three interleaved pairs are run
    // and one must hold the bound.
    Result many, queried;
    bool withinFrameTime = false;
    for (int round = 0; round < 3 && !withinFrameTime; ++round) {
        many = runFrames(41, false);
        queried = runFrames(41, true);
        ASSERT_EQ(many.status, 0);
        ASSERT_EQ(queried.status, 0);
        withinFrameTime = meanMs(many) > 0.8 * meanMs(queried);
    }
    ::unsetenv("LP_NUM_THREADS");
    ASSERT_EQ(one.status, 0);
    EXPECT_TRUE(withinFrameTime) << many.output << queried.output;
    // Peak memory stays where one frame puts it (queued frames would add megabytes each).
    EXPECT_LT(many.peakMemoryKb, one.peakMemoryKb + 20 * 1024);
}

TEST_F(HeadlessRun, FrameRateCapSpacesTheFrames)
{
    const auto began = std::chrono::steady_clock::now();
    const Result result = run({"--headless", "--size", "160x120", "--frames", "12", "--max-fps", "20", "/s"});
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(result.status, 0);
    // Eleven gaps of at least 50 ms between twelve frames.
    EXPECT_GE(took, std::chrono::milliseconds(550));
}

TEST_F(HeadlessRun, PreviewWithoutAUsableParentShowsItsOwnWindow)
{
    struct Case {
        std::string switches;
        std::string parentLine;
    };
    for (const Case& c : {Case{"/p 0", "0"}, Case{"/p:4711", "4711"}, Case{"/t", "0"}}) {
        std::vector<std::string> args{"--headless", "--frames", "2", "--log", log()};
        std::istringstream words(c.switches);
        for (std::string word; words >> word;)
            args.push_back(word);
        const Result result = run(args);
        EXPECT_EQ(result.status, 0) << c.switches;
        const std::vector<std::string> expected{c.parentLine, "Creating window...", "Window is create",
                                                "OpenGL initialized"};
        EXPECT_EQ(logLines(), expected) << c.switches;
    }
}

TEST_F(HeadlessRun, MissingContentFolderAndUnwritableScreenshotFail)
{
    const std::string missing = (dir / "no such folder").string();
    EXPECT_EQ(run({"--headless", "--size", "64x48", "--frames", "1", "--content", missing, "/s"}).status, 1);
    EXPECT_NE(readText(dir / "stderr.txt").find("the content folder " + missing + " does not exist"), std::string::npos)
        << readText(dir / "stderr.txt");
    const std::string unwritable = (dir / "no such folder" / "shot.png").string();
    EXPECT_EQ(run({"--headless", "--size", "64x48", "--frames", "1", "--screenshot", unwritable, "/s"}).status, 1);
    EXPECT_NE(readText(dir / "stderr.txt").find("cannot write the screenshot"), std::string::npos);
}

TEST_F(HeadlessRun, SigtermEndsTheRunPromptlyThroughTheReleaseSequence)
{
    const pid_t pid = start({"--headless", "--size", "320x240", "--log", log(), "/s"});
    // Wait until the loop runs (the set-up is logged by then).
    expectPromptSigterm(pid, "OpenGL initialized", std::chrono::milliseconds(5000), std::chrono::milliseconds(200));
    expectInOrder(logLines(), {"OpenGL initialized", "Max fps: ", "Min fps: ", "Fps: "});
}

TEST_F(HeadlessRun, WithoutADisplayItSaysSoAndEndsAtOnce)
{
    // No DISPLAY at all, and one that names no server.
    const std::vector<std::vector<std::string>> environments = {{}, {"DISPLAY=:59999"}};
    for (const std::vector<std::string>& environment : environments) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/s"}, {"/p", "0x400000"}, {"-root"}, {"-window-id", "0x400000"}}) {
            const auto began = std::chrono::steady_clock::now();
            const Result result = run(args, environment);
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << args[0];
            EXPECT_EQ(result.status, 1) << args[0];
            EXPECT_NE(result.errors.find("DISPLAY"), std::string::npos) << args[0] << ": " << result.errors;
            EXPECT_NE(result.errors.find("--headless"), std::string::npos) << args[0] << ": " << result.errors;
        }
    }
}

TEST_F(HeadlessRun, NoUsableContextEndsAfterSetUpWithStatusOne)
{
    // Mesa makes no context for a version this old.
    const Result result = run({"--headless", "--size", "320x240", "--frames", "5", "--log", log(),
                               "--screenshot", (dir / "shot.png").string(), "/s"},
                              {"MESA_GL_VERSION_OVERRIDE=1.4"});
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.errors.find("Could not create an OpenGL context"), std::string::npos) << result.errors;
    const std::vector<std::string> lines = logLines();
    expectInOrder(lines, {"Window is create", "Glew init failed!", "OpenGL initialized", "Max fps: ",
                          "Min fps: ", "Fps: "});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loading models"), 0) << "nothing is loaded without GL";
    EXPECT_FALSE(fs::exists(dir / "shot.png")) << "no frame was drawn";
}

TEST_F(HeadlessRun, DamagedModelAndParticleFilesSaySoOnStandardErrorOnce)
{
    // The demo as a content folder, with a mesh cut in half, an animated model and a particle
    // file of garbage.
    const fs::path content = dir / "content";
    if (!velmora::test::makeDemoContent(content))
        GTEST_SKIP() << "no baked media (VELMORA_BAKED_DIR)";
    const auto replace = [&](const char* name, std::vector<char> bytes) {
        fs::remove(content / name);
        std::ofstream(content / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    };
    std::ifstream mesh(content / "Models" / "chandelier.bsm", std::ios::binary);
    std::vector<char> half((std::istreambuf_iterator<char>(mesh)), {});
    half.resize(half.size() / 2);
    replace("Models/chandelier.bsm", half);
    replace("Models/livingplant.BSA", std::vector<char>(40, 'x'));
    replace("Particles/candle.bin", std::vector<char>(40, 'x'));
    const Result result = run({"--headless", "--size", "96x72", "--frames", "300", "--step", "10", "--no-music",
                               "--content", content.string(), "--log", log(), "/s"});
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* line : {"velmora: Malformed model file Models/chandelier.BSM: ", "velmora: Animated model Models/livingplant.BSA ",
                             "velmora: Malformed particle file Particles/candle.bin: "}) {
        const std::size_t at = result.errors.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in " << result.errors;
        EXPECT_EQ(at, result.errors.rfind(line)) << "more than once: " << line;
    }
    // The log keeps its lines as they were.
    EXPECT_NE(readText(log()).find("Malformed model file Models/chandelier.BSM: "), std::string::npos);
}

TEST_F(HeadlessRun, SigtermDuringTheLoadEndsTheRunPromptlyThroughTheReleaseSequence)
{
    // A scene that takes seconds to load: 40,000 meshes, each with a lightmap of its own that
    // is not there (each gets a default texture of its own).
    velmora::scene::BssFile file;
    for (int i = 0; i < 40000; ++i) {
        velmora::scene::BssMeshRecord mesh;
        mesh.name = "m" + std::to_string(i);
        mesh.parentName = "Scene Root";
        mesh.hasLightmap = 1;
        mesh.lightmapName = "lm" + std::to_string(i) + ".tga";
        file.meshes.push_back(std::move(mesh));
    }
    const std::vector<std::uint8_t> bytes = velmora::scene::writeBss(file);
    fs::create_directories(dir / "content" / "Models");
    fs::create_directories(dir / "content" / "Textures");
    std::ofstream(dir / "content" / "Models" / "test.BSS", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The default texture: one pixel, 24 bits.
    const char tga[21] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    std::ofstream(dir / "content" / "Textures" / "tex_default.tga", std::ios::binary).write(tga, sizeof tga);
    const pid_t pid = start({"--headless", "--size", "160x120", "--no-music", "--content", (dir / "content").string(),
                             "--log", log(), "/s"});
    expectPromptSigterm(pid, "Loading data...", std::chrono::milliseconds(4000), std::chrono::milliseconds(300));
    expectInOrder(logLines(), {"Loading data...", "Max fps: ", "Min fps: ", "Fps: "});
}

}  // namespace
