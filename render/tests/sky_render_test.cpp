// The sky at infinity: the real program run headless on a room whose far wall is a window onto a
// sky (a six-face strip named sky_...). Each texel of the test sky encodes its direction (red:
// the face, green: s, blue: t), so a pixel tells which way the picture looks there. The sky
// must depend on the view's direction only: the same from two places, turned with the view, not
// lit by the mesh's lightmap; pictures that are not sky strips draw as ordinary textures.
#include "render/tests/program_run.h"
#include "scene/bss_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using velmora::math::Quat;
using velmora::math::Vec3;
using namespace velmora::scene;
using velmora::render::test::freshTestDir;
using velmora::render::test::near;
using velmora::render::test::pixel;
using velmora::render::test::removeTestDir;
using velmora::render::test::Rgb;
using velmora::render::test::solidTga;
using velmora::render::test::writeFile;

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kTanHalf = 0.41421356f;  // 45 degrees vertically
constexpr float kAspect = float(kWidth) / kHeight;
constexpr int kFace = 64;
const Vec3 kEye{100.0f, 0.0f, 200.0f};

// The test sky's texel colour: red 40 + 40 x face, green s, blue t (0..255 across the face).
Rgb skyTexel(int face, float s, float t)
{
    return {40 + 40 * face, int(std::lround(s * 255)), int(std::lround(t * 255))};
}

// The six faces side by side, row 0 at t = 0 (the bottom row of the TGA).
std::vector<std::uint8_t> skyStrip()
{
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < kFace; ++row)
        for (int x = 0; x < 6 * kFace; ++x) {
            const int face = x / kFace;
            const Rgb c = skyTexel(face, (x % kFace + 0.5f) / kFace, (row + 0.5f) / kFace);
            pixels.insert(pixels.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        }
    return velmora::textures::encodeTga(6 * kFace, kFace, 3, pixels);
}

// The colour the sky shows in direction d, by OpenGL's cube-map rule.
Rgb skyColour(Vec3 d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face = 0;
    float ma = 0, sc = 0, tc = 0;
    if (ax >= ay && ax >= az)
        face = d.x > 0 ? 0 : 1, ma = ax, sc = d.x > 0 ? -d.z : d.z, tc = -d.y;
    else if (ay >= az)
        face = d.y > 0 ? 2 : 3, ma = ay, sc = d.x, tc = d.y > 0 ? d.z : -d.z;
    else
        face = d.z > 0 ? 4 : 5, ma = az, sc = d.z > 0 ? d.x : -d.x, tc = -d.y;
    return skyTexel(face, (sc / ma + 1) / 2, (tc / ma + 1) / 2);
}

// The direction through pixel (px, py) of a camera looking along +X, turned by yaw about +Z
// (positive: to the left), with Z up.
Vec3 directionAt(float px, float py, float yaw)
{
    const float sx = (px + 0.5f - kWidth * 0.5f) / (kWidth * 0.5f);
    const float sy = (kHeight * 0.5f - py - 0.5f) / (kHeight * 0.5f);
    const Vec3 d{1.0f, -sx * kTanHalf * kAspect, sy * kTanHalf};
    return {d.x * std::cos(yaw) - d.y * std::sin(yaw), d.x * std::sin(yaw) + d.y * std::cos(yaw), d.z};
}

void addQuad(BssMeshRecord& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 facing)
{
    if (velmora::math::dot(velmora::math::cross(b - a, c - a), facing) < 0.0f)
        std::swap(b, d);
    const float base = float(mesh.vertices.size()), tex = float(mesh.texVertices.size());
    for (Vec3 p : {a, b, c, d})
        mesh.vertices.push_back(p);
    for (Vec3 uv : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}) {
        mesh.texVertices.push_back(uv);
        mesh.lightmapVertices.push_back(uv);
    }
    for (Vec3 f : {Vec3{0, 1, 2}, Vec3{0, 2, 3}}) {
        mesh.faces.push_back({base + f.x, base + f.y, base + f.z});
        mesh.texFaces.push_back({tex + f.x, tex + f.y, tex + f.z});
        mesh.lightmapFaces.push_back({tex + f.x, tex + f.y, tex + f.z});
    }
    for (int i = 0; i < 6; ++i)
        mesh.normals.push_back(facing);
}

BssMeshRecord mesh(const std::string& name, const std::string& parent, const std::string& texture)
{
    BssMeshRecord m;
    m.name = name;
    m.parentName = parent;
    BssMaterialRecord run;
    run.baseTextureName = texture;
    m.materials.push_back(run);
    return m;
}

void closeRuns(BssMeshRecord& m)
{
    m.materials[0].count = int(m.faces.size() * 3);
}

// Stored camera rotations (the loader conjugates them): looking along +X, Z up, turned by yaw
// about +Z; and looking along -X.
Quat lookAlongX(float yaw)
{
    const Quat plusX{-0.5f, 0.5f, 0.5f, 0.5f};
    const Quat turn{0.0f, 0.0f, std::sin(-yaw / 2), std::cos(yaw / 2)};
    return plusX * turn;
}
const Quat kLookMinusX{-0.5f, -0.5f, -0.5f, 0.5f};
constexpr float kYaw = 0.35f;  // 20 degrees to the left

enum Track { kHere, kElsewhere, kTurned, kBackWall };

BssFile buildInterior()
{
    BssFile file;
    // The room; its far wall (x = 1200, short of the fog) is the window, the rest plain.
    BssMeshRecord room = mesh("room", "Scene Root", "grey.tga");
    const float x0 = -400, x1 = 1200, y0 = -3000, y1 = 3000, z0 = -2000, z1 = 2400;
    addQuad(room, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, 1});
    addQuad(room, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, -1});
    addQuad(room, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, 1, 0});
    addQuad(room, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, -1, 0});
    addQuad(room, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {1, 0, 0});
    closeRuns(room);
    file.meshes.push_back(room);
    // The window, in a lightmapped mesh with a dark lightmap that a sky does not take.
    BssMeshRecord window = mesh("window", "room", "sky_test.tga");
    addQuad(window, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {-1, 0, 0});
    closeRuns(window);
    window.hasLightmap = 1;
    window.lightmapName = "dim.tga";
    file.meshes.push_back(window);
    // On the back wall: a plain picture named sky_ and a six-face strip not named sky_, both
    // ordinary textures.
    for (auto [name, texture, y] : {std::tuple{"plain", "sky_plain.tga", 60.0f}, {"band", "band.tga", -60.0f}}) {
        BssMeshRecord picture = mesh(name, "room", texture);
        addQuad(picture, {x0 + 1, y - 40, 160}, {x0 + 1, y + 40, 160}, {x0 + 1, y + 40, 240}, {x0 + 1, y - 40, 240},
                {1, 0, 0});
        closeRuns(picture);
        file.meshes.push_back(picture);
    }
    const struct {
        Vec3 eye;
        Quat rotation;
    } tracks[] = {
        {kEye, lookAlongX(0)},
        {{300.0f, 150.0f, 260.0f}, lookAlongX(0)},
        {kEye, lookAlongX(kYaw)},
        {kEye, kLookMinusX},
    };
    for (const auto& t : tracks) {
        BssCameraRecord camera;
        for (int k = 0; k < 300; ++k) {
            camera.positions.push_back(t.eye);
            camera.rotations.push_back(t.rotation);
            camera.fovs.push_back(1.5707964f);  // 45 degrees after the loader's scale
        }
        file.cameras.push_back(camera);
    }
    return file;
}

// The strip not named sky_: one colour all over.
std::vector<std::uint8_t> uniformStrip(Rgb c)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 6 * kFace * kFace; ++i)
        pixels.insert(pixels.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
    return velmora::textures::encodeTga(6 * kFace, kFace, 3, pixels);
}

const Rgb kPlain{230, 200, 40}, kBand{40, 200, 230};

class SkyRender : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline std::string program;

    static void SetUpTestSuite()
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            return;
        dir = freshTestDir("sky");
        fs::create_directories(dir / "config");
        const fs::path textures = dir / "content" / "Textures";
        writeFile(dir / "content" / "Models" / "test.BSS", writeBss(buildInterior()));
        writeFile(textures / "sky_test.tga", skyStrip());
        writeFile(textures / "sky_plain.tga", solidTga(kPlain));
        writeFile(textures / "band.tga", uniformStrip(kBand));
        writeFile(textures / "grey.tga", solidTga({90, 90, 90}));
        writeFile(textures / "dim.tga", solidTga({40, 40, 40}));
        writeFile(textures / "tex_default.tga", solidTga({255, 0, 255}));
    }
    static void TearDownTestSuite()
    {
        removeTestDir(dir);
    }
    void SetUp() override
    {
        if (program.empty())
            GTEST_SKIP() << "VELMORA_EXE not set: the program is not built in this configuration";
    }

    // The last of 30 frames of a track (at a step that ends the fade-in by frame 24, long before
    // the track's end), without the overlay's texts.
    velmora::platform::RgbImage view(Track track)
    {
        const fs::path shot = dir / ("track" + std::to_string(int(track)) + ".png");
        const std::vector<std::string> args = {
            "--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--frames", "30",
            "--step", "20", "--seed", "1", "--camera", std::to_string(int(track)), "--no-time", "--no-fps",
            "--no-music", "--content", (dir / "content").string(), "--screenshot", shot.string(), "/s"};
        EXPECT_EQ(velmora::render::test::runProgram(program, dir, args), 0);
        velmora::platform::RgbImage image = velmora::render::test::readPng(shot);
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        return image;
    }
};

// Pixels across the picture, clear of its edges.
std::vector<std::pair<int, int>> probes()
{
    std::vector<std::pair<int, int>> at;
    for (int y = 20; y < kHeight; y += 50)
        for (int x = 20; x < kWidth; x += 70)
            at.push_back({x, y});
    return at;
}

TEST_F(SkyRender, TheWindowShowsTheSkyInTheDirectionItIsSeen)
{
    const auto here = view(kHere), elsewhere = view(kElsewhere), turned = view(kTurned);
    for (auto [x, y] : probes()) {
        SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
        // Each pixel shows the sky the way it looks (not the lightmap's darkening: 40/255 of it)...
        EXPECT_TRUE(near(pixel(here, x, y), skyColour(directionAt(float(x), float(y), 0)), 6));
        // ... the same from another place (a sky at infinity has no parallax) ...
        EXPECT_TRUE(near(pixel(elsewhere, x, y), pixel(here, x, y), 2));
        // ... and turns with the view.
        EXPECT_TRUE(near(pixel(turned, x, y), skyColour(directionAt(float(x), float(y), kYaw)), 6));
        EXPECT_FALSE(near(pixel(turned, x, y), pixel(here, x, y), 6));
    }
}

TEST_F(SkyRender, PicturesThatAreNoSkyStripsDrawAsTextures)
{
    const auto back = view(kBackWall);
    // Looking along -X the picture at +Y stands on the right. Both are unlit base textures.
    EXPECT_TRUE(near(pixel(back, kWidth / 2 + 30, kHeight / 2), kPlain));
    EXPECT_TRUE(near(pixel(back, kWidth / 2 - 30, kHeight / 2), kBand));
}

}  // namespace
