// The import end to end: velmora-tool import writes the two-room house as a content folder, the
// saver runs it headless, and the pictures show what the file describes. Bad input leaves the
// folder as it was; --install puts an interior where --interior finds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "authoring/importer/tests/gltf_fixture.h"
#include "render/camera.h"
#include "render/tests/program_run.h"
#include "testing/programs.h"
#include "testing/programs.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;
using render::test::Rgb;
using test::TwoRoomHouse;

constexpr int kWidth = 320, kHeight = 240;
constexpr float kStep = 2;

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int luminance(Rgb c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

class ImportRunTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("velmora-import-run-" + std::to_string(::getpid()));
    std::string saver = velmora::test::saverProgram();
    std::string tool;

    void SetUp() override
    {
        tool = velmora::test::toolProgram();
        if (saver.empty() || tool.empty())
            GTEST_SKIP() << "velmora and velmora-tool are not built in this configuration";
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override
    {
        if (!std::getenv("VELMORA_KEEP_TEST_FILES"))
            fs::remove_all(dir);
    }

    // velmora-tool import ARGS; standard output and error kept in dir.
    int import(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"import"};
        all.insert(all.end(), args.begin(), args.end());
        return render::test::runProgram(tool, dir, all, dir / "stdout.txt", dir / "stderr.txt");
    }

    // The frame the saver draws at tour time t (seconds) on content: a frame at step 2 is 2/55 s
    // of the tour (frame f shows the view of time (f - 1) * 2/55 s), and the black cover of the
    // start is gone after 54 frames.
    platform::RgbImage shot(const std::vector<std::string>& content, float seconds, const std::string& name)
    {
        const long frames = 1 + std::lround(seconds * 55 / kStep);
        std::vector<std::string> args{"/s", "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                      "--frames", std::to_string(frames), "--step", "2",
                                      "--camera", "0", "--no-music", "--no-time", "--no-fps", "--screenshot",
                                      (dir / name).string()};
        args.insert(args.end(), content.begin(), content.end());
        EXPECT_EQ(0, render::test::runProgram(saver, dir, args));
        return render::test::readPng(dir / name);
    }
};

// Where a point of the house (metres, Z up) appears for the camera at x metres, looking along +X.
Rgb seen(const platform::RgbImage& image, float cameraX, test::P3 p)
{
    const float f = p.x - cameraX, right = -(p.y - TwoRoomHouse::kCameraY), up = p.z - TwoRoomHouse::kCameraZ;
    const float t = std::tan(TwoRoomHouse::kFovDegrees * 3.14159265f / 360);
    const float nx = right / (f * t * render::kCameraAspect), ny = up / (f * t);
    return render::test::pixel(image, int((nx + 1) / 2 * kWidth), int((1 - ny) / 2 * kHeight));
}

TEST_F(ImportRunTest, TwoRoomHouseRunsAsTheFileDescribes)
{
    const fs::path scene = test::writeTwoRoomHouse(dir / "src");
    const fs::path out = dir / "house";
    ASSERT_EQ(0, import({scene.string(), out.string(), "--draft"})) << readText(dir / "stderr.txt");
    const std::string summary = readText(dir / "stdout.txt"), progress = readText(dir / "stderr.txt");
    for (const char* field : {"\"rooms\": 2", "\"portals\": 2", "\"tracks\": 1", "\"lights\": 1", "\"texels\": "})
        EXPECT_NE(std::string::npos, summary.find(field)) << field << " in " << summary;
    for (const char* stage : {"import: read ", "import: convert: ", "import: bake 40%", "import: write ", "import: done: "})
        EXPECT_NE(std::string::npos, progress.find(stage)) << stage << " in " << progress;
    for (const char* file : {"Models/test.bss", "Models/crate.bsm", "Textures/lm_hall.tga", "Textures/lm_study.tga",
                             "Textures/floor.tga", "Textures/crate.tga", "Music/music.ogg"})
        EXPECT_TRUE(fs::exists(out / file)) << file;

    // In the hall, halfway through its wait: through the dark doorway, the lit study with a crate,
    // and the lamp's pool on the study floor.
    const float waitX = TwoRoomHouse::kCameraStartX;
    const platform::RgbImage hall = shot({"--content", out.string()}, 1.9f, "hall.png");
    ASSERT_EQ(kWidth, hall.width);
    const Rgb farWall = seen(hall, waitX, {10, 2, 1.8f}), hallWall = seen(hall, waitX, {5, 0.8f, 1.5f});
    const Rgb crate = seen(hall, waitX, {6.7f, 1.7f, 0.3f});
    const Rgb pool = seen(hall, waitX, {TwoRoomHouse::kLightX, TwoRoomHouse::kLightY, 0}),
              dim = seen(hall, waitX, {5.8f, 1.7f, 0});
    EXPECT_GT(farWall.b, farWall.r + 20) << "the study's blue wall through the doorway";
    EXPECT_GT(luminance(farWall), 2 * luminance(hallWall) + 10) << "the study lit, the unlit hall dark";
    EXPECT_GT(crate.r, crate.g + 40) << "the red crate in the study";
    EXPECT_GT(luminance(pool) * 100, luminance(dim) * 115) << "the pool of light under the lamp";

    // Later the camera has flown into the study: the far wall's corner region is in view now,
    // where from the hall the wall beside the doorway hid it.
    const float lateT = 6.3f, lateX = TwoRoomHouse::cameraX(lateT);
    const platform::RgbImage study = shot({"--content", out.string()}, lateT, "study.png");
    const Rgb corner = seen(study, lateX, {10, 0.6f, 2.4f});
    EXPECT_GT(corner.b, corner.r + 20) << "the study's far wall around the camera";
    EXPECT_GT(luminance(corner), 2 * luminance(seen(hall, waitX, {10, 0.6f, 2.4f})) + 10);

    // Lamps too strong for the picture: the rooms whose lightmaps clip are named; dimmed, none.
    ASSERT_EQ(0, import({scene.string(), (dir / "hot").string(), "--draft", "--light-scale", "40"}));
    EXPECT_NE(std::string::npos, readText(dir / "stderr.txt").find("note: room \"study\": over 3 % of its lightmap"))
        << readText(dir / "stderr.txt");
    ASSERT_EQ(0, import({scene.string(), (dir / "dim").string(), "--draft", "--light-scale", "0.05"}));
    EXPECT_EQ(std::string::npos, readText(dir / "stderr.txt").find("full white")) << readText(dir / "stderr.txt");

    // A failed import into the same folder leaves it as it was, with nothing beside it.
    const std::string bss = readText(out / "Models/test.bss");
    test::HouseFaults bad;
    bad.portalTo = "attic";
    test::writeTwoRoomHouse(dir / "bad", bad);
    EXPECT_EQ(1, import({(dir / "bad/house.gltf").string(), out.string(), "--draft"}));
    const std::string message = readText(dir / "stderr.txt");
    EXPECT_NE(std::string::npos, message.find("\"attic\"")) << message;
    std::size_t errors = 0;
    for (std::size_t at = message.find("velmora-tool: "); at != std::string::npos; at = message.find("velmora-tool: ", at + 1))
        ++errors;
    EXPECT_EQ(1u, errors) << message;
    EXPECT_EQ(bss, readText(out / "Models/test.bss"));
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".house.")) << e.path();
    // The same scene again: its lightmaps come from the folder's cache.
    ASSERT_EQ(0, import({scene.string(), out.string(), "--draft"})) << readText(dir / "stderr.txt");
    EXPECT_NE(std::string::npos, readText(dir / "stdout.txt").find("\"lightmapsFromCache\": true"));
    EXPECT_EQ(bss, readText(out / "Models/test.bss"));
    // A folder of other files is never replaced.
    fs::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "notes.txt") << "keep";
    EXPECT_EQ(1, import({scene.string(), (dir / "mine").string(), "--draft"}));
    EXPECT_EQ("keep", readText(dir / "mine" / "notes.txt"));

    // Installed under the data folder, run by name: the same picture as from the folder.
    ASSERT_EQ(0, import({scene.string(), "--install", "my-house", "--draft"})) << readText(dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(dir / "data/velmora/interiors/my-house/Models/test.bss"));
    const platform::RgbImage installed = shot({"--interior", "my-house"}, 1.9f, "installed.png");
    EXPECT_EQ(hall.pixels, installed.pixels);
    for (const char* name : {"../escape", "a/b", ".hidden", ""})
        EXPECT_EQ(1, import({scene.string(), "--install", name, "--draft"})) << name;
    EXPECT_FALSE(fs::exists(dir / "data/velmora/escape"));
}

}  // namespace
}  // namespace velmora::authoring
