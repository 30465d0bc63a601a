// The real program run headless on small interiors written here: the glyph overlay with the
// frame rate and the clock, particles from an emitter in a visited room and none from a room
// that is not, and the camera-cut snapshot dissolving over the next camera's view.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "effects/particle_writer.h"
#include "render/tests/program_run.h"
#include "scene/bss_writer.h"
#include "textures/tga_writer.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using math::Quat;
using math::Vec3;
using render::test::near;
using render::test::pixel;
using render::test::Rgb;
using render::test::solidTga;
using render::test::writeFile;
using scene::BssCameraRecord;
using scene::BssFile;
using scene::BssMeshRecord;

constexpr int kWidth = 640, kHeight = 480;
const Vec3 kEye{100.0f, 0.0f, 200.0f};
// Camera rotations as stored in the file: looking along +X or -X with Z up.
const Quat kLookPlusX{-0.5f, 0.5f, 0.5f, 0.5f};
const Quat kLookMinusX{-0.5f, -0.5f, -0.5f, 0.5f};
constexpr float kFov45 = 1.5707964f;  // 45 degrees after the loader's scale

// Appends quad a b c d as one two-sided material run of its own.
void addQuad(BssMeshRecord& mesh, const std::string& texture, Vec3 a, Vec3 b, Vec3 c, Vec3 d)
{
    const float base = float(mesh.vertices.size());
    const int firstFace = int(mesh.faces.size());
    for (Vec3 p : {a, b, c, d})
        mesh.vertices.push_back(p);
    for (Vec3 uv : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}) {
        mesh.texVertices.push_back(uv);
        mesh.lightmapVertices.push_back(uv);
    }
    for (Vec3 f : {Vec3{0, 1, 2}, Vec3{0, 2, 3}}) {
        mesh.faces.push_back({base + f.x, base + f.y, base + f.z});
        mesh.texFaces.push_back({base + f.x, base + f.y, base + f.z});
        mesh.lightmapFaces.push_back({base + f.x, base + f.y, base + f.z});
        for (int i = 0; i < 3; ++i)
            mesh.normals.push_back(math::cross(b - a, c - a));
    }
    scene::BssMaterialRecord run;
    run.baseTextureName = texture;
    run.twoSided = 1;
    run.first = firstFace * 3;
    run.count = 6;
    run.materialIndex = int(mesh.materials.size());
    mesh.materials.push_back(run);
}

// A room x -400 .. 600, y -500 .. 500, z 0 .. 400: its +X wall and -X wall in the given
// textures, everything else black.
BssMeshRecord room(const std::string& name, const std::string& plusX, const std::string& minusX)
{
    BssMeshRecord m;
    m.name = name;
    m.parentName = "Scene Root";
    const float x0 = -400, x1 = 600, y0 = -500, y1 = 500, z0 = 0, z1 = 400;
    addQuad(m, plusX, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    addQuad(m, minusX, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1});
    addQuad(m, "black.tga", {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0});
    addQuad(m, "black.tga", {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    addQuad(m, "black.tga", {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    addQuad(m, "black.tga", {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1});
    return m;
}

BssCameraRecord fixedCamera(Quat rotation, int keys)
{
    BssCameraRecord camera;
    for (int k = 0; k < keys; ++k) {
        camera.positions.push_back(kEye);
        camera.rotations.push_back(rotation);
        camera.fovs.push_back(kFov45);
    }
    return camera;
}

// Store values for a run: no music, the frame rate and the clock as asked.
void writeStore(const fs::path& config, bool fps, bool clock, bool clock24h)
{
    const std::map<std::string, int> values = {
        {"Resolution:", 10}, {"Gamma:", 3},          {"Fps:", fps},           {"Clock:", clock},
        {"ExitMM:", 0},      {"Enable sound:", 0},   {"Enable music:", 0},    {"Music volume:", 50},
        {"Sound volume:", 50}, {"Usemon:", 1},       {"Style24h:", clock24h},
    };
    std::string text;
    for (const auto& [name, value] : values)
        text += name + "=" + std::to_string(value) + "\n";
    writeFile(config / "Ondrik Studio" / "Velmora 3D Screensaver.conf", {text.begin(), text.end()});
}

class OverlayRender : public ::testing::Test {
protected:
    fs::path dir;
    std::string program;

    void SetUp() override
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            GTEST_SKIP() << "VELMORA_EXE not set: the program is not built in this configuration";
        dir = render::test::freshTestDir(std::string("overlay-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        writeFile(dir / "content" / "Textures" / "black.tga", solidTga({0, 0, 0}, 4));
        writeFile(dir / "content" / "Textures" / "tex_default.tga", solidTga({255, 0, 255}, 4));
    }
    void TearDown() override
    {
        render::test::removeTestDir(dir);
    }

    void writeScene(const BssFile& file) { writeFile(dir / "content" / "Models" / "test.bss", scene::writeBss(file)); }
    // One black room, seen from a camera that stays for 300 keys.
    void writeBlackRoom()
    {
        BssFile file;
        file.meshes.push_back(room("room", "black.tga", "black.tga"));
        file.cameras.push_back(fixedCamera(kLookPlusX, 300));
        writeScene(file);
    }

    platform::RgbImage frame(int frames, const std::vector<std::string>& extra = {})
    {
        static int counter = 0;
        const fs::path shot = dir / ("shot" + std::to_string(counter++) + ".png");
        std::vector<std::string> args = {"--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                         "--frames", std::to_string(frames), "--seed", "1", "--camera", "0",
                                         "--content", (dir / "content").string(), "--screenshot", shot.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("/s");
        EXPECT_EQ(0, render::test::runProgram(program, dir, args));
        return render::test::readPng(shot);
    }
};

// Overlay x, y to the pixel it lands on (row 0 at the top).
int columnOf(float x) { return int(std::lround((x + 1.0f) * 0.5f * kWidth)); }
int rowOf(float y) { return int(std::lround((1.0f - y) * 0.5f * kHeight)); }

// Glyph i is a bar of its own colour down the middle quarter of its image, clear elsewhere.
Rgb glyphColour(int i) { return {40 + 13 * i, 235 - 13 * i, (i * 97) % 200 + 40}; }

std::vector<std::uint8_t> glyphTga(int i)
{
    const Rgb c = glyphColour(i);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b),
                                         std::uint8_t(x >= 24 && x < 40 ? 255 : 0)});
    return textures::encodeTga(64, 64, 4, pixels);
}

// The overlay's symbol textures, symbol i drawn by glyphTga(i).
void writeGlyphs(const fs::path& textures)
{
    const char* names[16] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "m", "p", "colon", "point", "space"};
    for (int i = 0; i < 16; ++i)
        writeFile(textures / ("tex_sym_" + std::string(names[i]) + ".tga"), glyphTga(i));
}

TEST_F(OverlayRender, FrameRateTopLeftAndClockBottomRight)
{
    writeGlyphs(dir / "content" / "Textures");
    writeBlackRoom();
    writeStore(dir / "config", true, true, true);

    // --step 1 makes each frame 1/55 s long: the first frame-rate window that passes a second
    // closes at frame 56, the next at frame 112, so frames 56 to 111 show 56.
    const auto image = frame(110, {"--step", "1", "--clock", "07:05:09"});
    // 07:05:09 from x 0.64 at y -0.92, one glyph every 0.0425.
    const int glyphs[8] = {0, 7, 13, 0, 5, 13, 0, 9};
    const int row = rowOf(-0.92f);
    for (int k = 0; k < 8; ++k) {
        const float x = 0.64f + 0.0425f * float(k);
        EXPECT_TRUE(near(pixel(image, columnOf(x), row), glyphColour(glyphs[k]), 8)) << "clock glyph " << k;
        EXPECT_TRUE(near(pixel(image, columnOf(x + 0.02125f), row), {0, 0, 0}, 8)) << "gap after glyph " << k;
    }
    EXPECT_TRUE(near(pixel(image, columnOf(0.64f + 0.0425f * 8), row), {0, 0, 0}, 8)) << "nothing after the clock";
    EXPECT_TRUE(near(pixel(image, columnOf(0.64f), rowOf(-0.92f + 0.08f)), {0, 0, 0}, 8)) << "above the clock";

    // The frame rate "56" from (-0.95, 0.92), one glyph every 0.0425, and nothing after it.
    const int fpsRow = rowOf(0.92f);
    const int figure[2] = {5, 6};
    for (int k = 0; k < 2; ++k) {
        const Rgb seen = pixel(image, columnOf(-0.95f + 0.0425f * float(k)), fpsRow);
        EXPECT_TRUE(near(seen, glyphColour(figure[k]), 8))
            << "frame-rate glyph " << k << " (" << seen.r << ", " << seen.g << ", " << seen.b << ")";
    }
    EXPECT_TRUE(near(pixel(image, columnOf(-0.95f + 0.0425f * 2), fpsRow), {0, 0, 0}, 8)) << "after the frame rate";
    EXPECT_TRUE(near(pixel(image, columnOf(-0.95f), rowOf(0.80f)), {0, 0, 0}, 8)) << "below the frame rate";
}

TEST_F(OverlayRender, ClockFadesInWithThePicture)
{
    writeGlyphs(dir / "content" / "Textures");
    writeBlackRoom();
    writeStore(dir / "config", false, true, true);
    // At step 1 the black cover stays for 20 frames and then lifts by 0.015 a frame: the clock's
    // first glyph ("0") is not drawn under it, half drawn halfway and whole once it has gone.
    const int x = columnOf(0.64f), row = rowOf(-0.92f);
    const Rgb full = glyphColour(0);
    struct Probe {
        int frames;
        float shown;
    };
    for (const Probe p : {Probe{10, 0.0f}, Probe{20 + 33, 0.5f}, Probe{100, 1.0f}}) {
        const Rgb want{int(std::lround(full.r * p.shown)), int(std::lround(full.g * p.shown)),
                       int(std::lround(full.b * p.shown))};
        const Rgb seen = pixel(frame(p.frames, {"--step", "1", "--clock", "07:05:09"}), x, row);
        EXPECT_TRUE(near(seen, want, 10)) << "frame " << p.frames << ": (" << seen.r << ", " << seen.g << ", "
                                          << seen.b << ")";
    }
}

TEST_F(OverlayRender, NoFrameRateOrClockWhenSwitchedOff)
{
    writeBlackRoom();
    writeStore(dir / "config", false, false, true);
    const auto image = frame(30, {"--step", "20", "--clock", "07:05:09"});
    for (const auto& [x, y] : {std::pair{-0.95f, 0.92f}, std::pair{0.64f, -0.92f}, std::pair{0.8f, -0.92f}})
        EXPECT_TRUE(near(pixel(image, columnOf(x), rowOf(y)), {0, 0, 0}, 8)) << x << ", " << y;
}

effects::ParticleEffect glowEffect(const std::string& sprite)
{
    effects::ParticleEffect effect;
    effect.layerCount = 1;
    effects::ParticleLayer& layer = effect.layers[0];
    layer.spriteName = sprite;
    layer.particleCount = 1;
    layer.sizeBase = {40.0f, 0, 0};
    layer.alphaBase = 100.0f;
    layer.alphaPeak = 100.0f;
    layer.fadeSpeed = 20.0f;
    layer.blendSource = 0x0302;  // GL_SRC_ALPHA
    layer.blendDest = 1;         // GL_ONE
    return effect;
}

TEST_F(OverlayRender, EmitterShowsParticlesOnlyFromAVisitedRoom)
{
    writeFile(dir / "content" / "Sprites" / "green.tga", solidTga({0, 200, 0}, 4));
    writeFile(dir / "content" / "Sprites" / "red.tga", solidTga({200, 0, 0}, 4));
    writeFile(dir / "content" / "Particles" / "greenglow.bin", effects::writeParticleEffect(glowEffect("green.tga")));
    writeFile(dir / "content" / "Particles" / "redglow.bin", effects::writeParticleEffect(glowEffect("red.tga")));

    BssFile file;
    file.meshes.push_back(room("visited", "black.tga", "black.tga"));
    // A room far away that the camera is not in and no portal leads to.
    BssMeshRecord far;
    far.name = "unvisited";
    far.parentName = "Scene Root";
    addQuad(far, "black.tga", {5000, -10, 0}, {5000, 10, 0}, {5000, 10, 20}, {5000, -10, 20});
    file.meshes.push_back(far);
    file.cameras.push_back(fixedCamera(kLookPlusX, 300));
    // Straight ahead, 500 units away: the middle of the picture.
    scene::BssDummyRecord green;
    green.name = "emit greenglow";
    green.parentName = "visited";
    green.positions = {{600.0f - 100.0f, 0.0f, 200.0f}};
    green.rotations = {{0, 0, 0, 1}};
    file.dummies.push_back(green);
    // Up and to the left, in view, but a member of the room that is not visited.
    scene::BssDummyRecord red = green;
    red.name = "emit redglow";
    red.parentName = "unvisited";
    red.positions = {{500.0f, 150.0f, 300.0f}};
    file.dummies.push_back(red);
    writeScene(file);
    writeStore(dir / "config", false, false, true);

    const auto image = frame(40, {"--step", "2"});
    const Rgb middle = pixel(image, kWidth / 2, kHeight / 2);
    EXPECT_GT(middle.g, 150) << "green particles in the middle";
    EXPECT_LT(middle.r, 20);
    // Where the red emitter would be drawn: 150 left and 100 up at depth 400.
    const float tanHalf = 0.41421356f, aspect = 1.33f;
    const float x = -150.0f / (400.0f * tanHalf * aspect), y = 100.0f / (400.0f * tanHalf);
    EXPECT_TRUE(near(pixel(image, columnOf(x), rowOf(y)), {0, 0, 0}, 8)) << "no particles from the unvisited room";
}

TEST_F(OverlayRender, SnapshotCoversTheCutAndDissolvesOverAHundredFrames)
{
    writeFile(dir / "content" / "Textures" / "green.tga", solidTga({0, 200, 0}, 4));
    writeFile(dir / "content" / "Textures" / "red.tga", solidTga({200, 0, 0}, 4));
    BssFile file;
    file.meshes.push_back(room("room", "green.tga", "red.tga"));
    // Camera 0 looks at the green wall and ends after 12 keys; camera 1 looks at the red one.
    file.cameras.push_back(fixedCamera(kLookPlusX, 12));
    file.cameras.push_back(fixedCamera(kLookMinusX, 300));
    writeScene(file);
    writeStore(dir / "config", false, false, true);

    // At a step of 1 a key lasts 13 1/3 frames: camera 0 asks for the snapshot on entering key 9
    // (frame 121), it is taken in frame 122 at alpha 1.2, and the cut follows 13 frames later.
    constexpr int kSnapshotFrame = 122;
    struct Probe {
        int after;
        float alpha;  // of the frozen green picture over the live red one
    } probes[] = {{10, 1.0f}, {30, 0.9f}, {70, 0.5f}, {100, 0.2f}, {125, 0.0f}};
    for (const Probe& p : probes) {
        const auto image = frame(kSnapshotFrame + p.after, {"--step", "1"});
        const Rgb want{int(std::lround(200 * (1 - p.alpha))), int(std::lround(200 * p.alpha)), 0};
        EXPECT_TRUE(near(pixel(image, kWidth / 2, kHeight / 2), want, 6)) << p.after << " frames after the snapshot";
    }
    // Before the snapshot the live picture shows camera 0's green wall.
    EXPECT_TRUE(near(pixel(frame(kSnapshotFrame - 1, {"--step", "1"}), kWidth / 2, kHeight / 2), {0, 200, 0}, 6));
}

}  // namespace
}  // namespace velmora
