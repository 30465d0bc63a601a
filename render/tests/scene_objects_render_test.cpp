// The real program headless on a hall holding the pendulum clock and a swaying plant,
// lit by one warm light: the minute hand stands where --clock puts it, the plant moves.
#include "render/tests/program_run.h"
#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "scene/tests/byte_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace velmora::render::test;
using velmora::math::Quat;
using velmora::math::Vec3;
using namespace velmora::scene;

constexpr int kWidth = 320, kHeight = 240;
// The camera stands 600 in front of the clock face (y = -5) looking along +Y with Z up.
const Vec3 kEye{0.0f, -600.0f, 150.0f};
constexpr float kDepth = 595.0f;
// Pixels per world unit at the clock face: 120 rows for tan(22.5 degrees) * 595 units.
constexpr float kPixelsPerUnit = 120.0f / (0.41421356f * kDepth);

// Pixel of a point (x, z) on the clock face.
std::pair<int, int> facePixel(float x, float z)
{
    // Horizontally the view is 1.33 times wider over 1.33 times the rows: the same scale.
    return {int(std::lround(160.0f + x * kPixelsPerUnit)),
            int(std::lround(120.0f - (z - kEye.z) * kPixelsPerUnit))};
}

// Quad in the plane y, from (x0, z0) to (x1, z1), facing -Y.
void addQuad(BsmSubMeshRecord& m, float y, float x0, float z0, float x1, float z1)
{
    const float base = float(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
    const float tex = float(m.texVertices.size());
    m.texVertices.insert(m.texVertices.end(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    m.faces.insert(m.faces.end(), {{base, base + 1, base + 2}, {base, base + 2, base + 3}});
    m.texFaces.insert(m.texFaces.end(), {{tex, tex + 1, tex + 2}, {tex, tex + 2, tex + 3}});
    for (int i = 0; i < 6; ++i)
        m.normals.push_back({0, -1, 0});
}

BsmSubMeshRecord part(const std::string& name, const std::string& parent, const std::string& texture, Vec3 pivot)
{
    BsmSubMeshRecord m;
    m.name = name;
    m.parentName = parent;
    m.baseTextureName = "C:\\art\\" + texture;
    m.pivot = pivot;
    return m;
}

// The clock: a face plate and, pivoted at (0, -5, 150), hands that point up at 0 degrees.
BsmFile clockModel()
{
    BsmFile file;
    BsmSubMeshRecord hull = part("Hull", "Scene Root", "face.tga", {0, 0, 0});
    addQuad(hull, 0, -120, 0, 120, 300);
    BsmSubMeshRecord coll = part("CollMesh", "Scene Root", "red.tga", {0, 0, 0});
    addQuad(coll, -20, -300, 0, 300, 300);  // never drawn: it would cover everything
    BsmSubMeshRecord minute = part("Arrow01", "Hull", "minute.tga", {0, -5, 150});
    addQuad(minute, -5, -4, 150, 4, 250);
    BsmSubMeshRecord hour = part("Arrow02", "Hull", "hour.tga", {0, -6, 150});
    addQuad(hour, -6, -5, 150, 5, 200);
    BsmSubMeshRecord second = part("Arrow03", "Hull", "second.tga", {0, -7, 150});
    addQuad(second, -7, -1.5f, 150, 1.5f, 240);
    BsmSubMeshRecord pendulum = part("Pendulum", "Hull", "pendulum.tga", {0, -4, 110});
    addQuad(pendulum, -4, -6, 20, 6, 110);
    file.subMeshes = {hull, coll, minute, hour, second, pendulum};
    return file;
}

// The same clock with a reflection and a glow laid over its face plate.
BsmFile layeredClockModel()
{
    BsmFile file = clockModel();
    BsmSubMeshRecord& hull = file.subMeshes[0];
    hull.hasEnv = 1;
    hull.envTextureName = "C:\\art\\envgrey.tga";
    hull.hasGlow = 1;
    hull.glowTextureName = "C:\\art\\glowblue.tga";
    return file;
}

struct Bytes : velmora::scenetest::ByteBuilder<Bytes> {
    using ByteBuilder::vec;
    Bytes& vec(Vec3 v) { return vec(v.x, v.y, v.z); }
    // A key turning by `degrees` about Y, translated by t (X axis, Y axis, Z axis, translation).
    Bytes& key(float degrees, Vec3 t)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        return vec({std::cos(a), 0, -std::sin(a)}).vec({0, 1, 0}).vec({std::sin(a), 0, std::cos(a)}).vec(t);
    }
};

// A stalk 200 high: its lower half on the root bone, its upper half on a bone at 100 that
// sways by up to 40 degrees about Y over a 30-key clip.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> plantFiles()
{
    const std::vector<Vec3> positions{{-20, 0, 0}, {20, 0, 0}, {20, 0, 100}, {-20, 0, 100}, {20, 0, 200}, {-20, 0, 200}};
    const std::vector<Vec3> weights{{1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    const std::vector<Vec3> bones{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    const std::vector<Vec3> faces{{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}};
    Bytes mesh;
    mesh.str("D:\\plants\\plant.tga");
    mesh.i32(6), mesh.i32(6), mesh.i32(6), mesh.i32(4);
    mesh.vec({0, 0, 0});
    for (const auto* list : {&positions, &weights, &bones})
        for (Vec3 v : *list)
            mesh.vec(v);
    for (Vec3 f : faces)
        mesh.vec(f);
    for (int i = 0; i < 6; ++i)
        mesh.vec({float(i % 2), float(i / 2) / 2.0f, 0});
    for (Vec3 f : faces)
        mesh.vec(f);
    for (int i = 0; i < 12; ++i)
        mesh.vec({0, -1, 0});
    mesh.i32(2);
    mesh.key(0, {0, 0, 0});
    mesh.str("root");
    mesh.str("Scene Root");
    mesh.key(0, {0, 0, 100});
    mesh.str("stalk");
    mesh.str("root");

    Bytes clip;
    clip.i32(40), clip.i32(30), clip.i32(2);
    clip.i32(0);
    for (int f = 0; f < 30; ++f)
        clip.key(0, {0, 0, 0});
    clip.i32(1);
    for (int f = 0; f < 30; ++f)
        clip.key(40.0f * std::sin(float(f) * 6.2831853f / 30.0f), {0, 0, 100});
    return {mesh.data, clip.data};
}

BssMeshRecord hallMesh()
{
    BssMeshRecord hall;
    hall.name = "hall";
    hall.parentName = "Scene Root";
    // Back wall and floor of a hall x -500 .. 500, y -1000 .. 500, z 0 .. 600.
    const std::vector<Vec3> v{{-500, 500, 0}, {-500, 500, 600}, {500, 500, 600}, {500, 500, 0},
                              {-500, -1000, 0}, {-500, 500, 0},  {500, 500, 0},  {500, -1000, 0},
                              {-500, -1000, 600}};
    hall.vertices = v;
    hall.faces = {{0, 3, 2}, {0, 2, 1}, {4, 7, 6}, {4, 6, 5}};
    hall.texVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    hall.texFaces = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    hall.normals.assign(12, {0, 0, 1});
    BssMaterialRecord wall;
    wall.baseTextureName = "wall.tga";
    wall.first = 0;
    wall.count = 12;
    hall.materials.push_back(wall);
    return hall;
}

BssFile hallScene()
{
    BssFile file;
    file.meshes.push_back(hallMesh());
    BssDummyRecord clock;
    clock.name = "instance clock";
    clock.parentName = "hall";
    clock.kind = kInstanceDummy;
    clock.positions = {{0, 0, 0}};
    BssDummyRecord plant;
    plant.name = "animmodel plant 01";
    plant.parentName = "hall";
    plant.kind = kAnimatedModelDummy;
    plant.positions = {{250, 0, 0}};
    file.dummies = {clock, plant};
    BssLightRecord warm;
    warm.position = kEye;
    warm.colour = {1.0f, 0.5f, 0.25f};
    warm.affectedNames = {"instance clock", "animmodel plant 01"};
    file.lights.push_back(warm);
    BssCameraRecord camera;
    for (int k = 0; k < 300; ++k) {
        camera.positions.push_back(kEye);
        camera.rotations.push_back({-0.70710678f, 0, 0, 0.70710678f});  // looks along +Y
        camera.fovs.push_back(1.5707964f);
    }
    file.cameras.push_back(camera);
    return file;
}

const std::map<std::string, Rgb> kTextures = {
    {"wall.tga", {40, 40, 40}},      {"face.tga", {200, 200, 200}},  {"red.tga", {255, 0, 0}},
    {"minute.tga", {250, 0, 0}},     {"hour.tga", {0, 0, 250}},      {"second.tga", {0, 250, 0}},
    {"pendulum.tga", {250, 250, 0}}, {"plant.tga", {0, 250, 250}},   {"tex_default.tga", {255, 0, 255}},
    {"envgrey.tga", {60, 60, 60}},   {"glowblue.tga", {0, 0, 120}},
};

class SceneObjectsRender : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline std::string program;

    static void SetUpTestSuite()
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            return;
        dir = freshTestDir("objects");
        fs::create_directories(dir / "config");
        const fs::path content = dir / "content";
        writeFile(content / "Models" / "test.BSS", writeBss(hallScene()));
        writeFile(content / "Models" / "clock.BSM", writeBsm(clockModel()));
        const auto [mesh, clip] = plantFiles();
        writeFile(content / "Models" / "plant.BSA", mesh);
        writeFile(content / "Models" / "plant_anim.BSA", clip);
        for (const auto& [name, c] : kTextures)
            writeFile(content / "Textures" / name, solidTga(c));
        fs::copy(content, dir / "layered", fs::copy_options::recursive);
        writeFile(dir / "layered" / "Models" / "clock.BSM", writeBsm(layeredClockModel()));
    }
    static void TearDownTestSuite()
    {
        removeTestDir(dir);
    }
    void SetUp() override
    {
        if (program.empty())
            GTEST_SKIP() << "the program is not built in this configuration";
    }

    velmora::platform::RgbImage frame(int frames, const std::string& clock, const std::string& content = "content")
    {
        static int counter = 0;
        const fs::path shot = dir / ("objects" + std::to_string(counter++) + ".png");
        EXPECT_EQ(runProgram(program, dir,
                             {"--headless", "--size", "320x240", "--frames", std::to_string(frames), "--step", "3",
                              "--seed", "1", "--camera", "0", "--clock", clock, "--content",
                              (dir / content).string(), "--screenshot", shot.string(), "/s"}),
                  0);
        return readPng(shot);
    }
};

bool reddish(Rgb c) { return c.r > 150 && c.g < 80 && c.b < 80; }

TEST_F(SceneObjectsRender, MinuteHandStandsAtMinus252DegreesAt154207)
{
    const auto image = frame(60, "15:42:07");
    ASSERT_EQ(image.width, kWidth);
    // Turned by -252 degrees about Y (pi taken as 3.14), the hand seen from the front points
    // right and a little down.
    const float a = -252.0f * 3.14f / 180.0f;
    for (float along : {25.0f, 50.0f, 80.0f}) {
        const auto [x, y] = facePixel(along * std::sin(a), 150.0f + along * std::cos(a));
        EXPECT_TRUE(reddish(pixel(image, x, y))) << along << " along the hand, pixel " << x << ", " << y;
    }
    // Where the unturned hand would stand, the warm-lit face plate shows: red above green
    // above blue, as the light's colour (1, 0.5, 0.25) makes it.
    const auto [ux, uy] = facePixel(0, 210);
    const Rgb face = pixel(image, ux, uy);
    EXPECT_FALSE(reddish(face));
    EXPECT_GT(face.r, 180);
    EXPECT_GT(face.r, face.g + 20);
    EXPECT_GT(face.g, face.b + 20);
    // The collision mesh, under "Scene Root", is never drawn.
    const Rgb corner = pixel(image, 20, 20);
    EXPECT_FALSE(reddish(corner));
}

// A reflection and a glow over a lit part each add the square of their colour to it, in the
// order of their passes, whether drawn as passes of their own or on the base pass's texture
// units: the grey reflection (60) adds 14 to every channel, the blue glow (120) 56 to blue.
TEST_F(SceneObjectsRender, ReflectionAndGlowAddTheirSquaresOverTheLitPart)
{
    const auto plain = frame(60, "15:42:07");
    const auto layered = frame(60, "15:42:07", "layered");
    ASSERT_EQ(plain.width, kWidth);
    ASSERT_EQ(layered.width, kWidth);
    for (const auto& [fx, fz] : {std::pair{-100.0f, 30.0f}, std::pair{100.0f, 280.0f}}) {
        const auto [x, y] = facePixel(fx, fz);
        const Rgb a = pixel(plain, x, y), b = pixel(layered, x, y);
        SCOPED_TRACE(testing::Message() << "face at " << fx << ", " << fz << ": " << int(a.r) << " " << int(a.g)
                                        << " " << int(a.b) << " -> " << int(b.r) << " " << int(b.g) << " "
                                        << int(b.b));
        EXPECT_NEAR(int(b.r), std::min(255, int(a.r) + 14), 3);
        EXPECT_NEAR(int(b.g), int(a.g) + 14, 3);
        EXPECT_NEAR(int(b.b), int(a.b) + 14 + 56, 3);
    }
}

TEST_F(SceneObjectsRender, AnimatedPlantMovesBetweenFrames)
{
    const auto first = frame(60, "15:42:07");
    const auto later = frame(75, "15:42:07");
    ASSERT_EQ(first.pixels.size(), later.pixels.size());
    ASSERT_FALSE(first.pixels.empty());
    // Plant columns: x from 230 to 270 around 250, i.e. right of the clock.
    const int x0 = facePixel(200, 0).first, x1 = facePixel(320, 0).first;
    int plantChanged = 0, plantPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb a = pixel(first, x, y), b = pixel(later, x, y);
            if (a.g > 150 && a.b > 100 && a.r < 80)
                ++plantPixels;
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30)
                ++plantChanged;
        }
    EXPECT_GT(plantPixels, 200) << "the plant is in view";
    EXPECT_GT(plantChanged, 20) << "and it sways";
}

}  // namespace
