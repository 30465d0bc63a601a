// The real program run headless on a small interior written here: two rooms joined by
// a portal, a room no portal reaches, and one mesh per material kind. The pictures
// show the material passes, the fog, the portal walk (one frame late with queries),
// and that the renderer's variants draw the same image.
#include "render/tests/program_run.h"
#include "scene/bss_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using velmora::math::Quat;
using velmora::math::Vec3;
using namespace velmora::scene;

namespace {

constexpr int kWidth = 320, kHeight = 240;
// The camera at kEye looks along +X with Z up, 45 degrees vertically, aspect 1.33.
const Vec3 kEye{100.0f, 0.0f, 200.0f};
constexpr float kTanHalf = 0.41421356f;
constexpr float kAspect = 1.33f;

using velmora::render::test::freshTestDir;
using velmora::render::test::near;
using velmora::render::test::pixel;
using velmora::render::test::removeTestDir;
using velmora::render::test::Rgb;
using velmora::render::test::solidTga;
using velmora::render::test::writeFile;

// World point at depth d ahead of the camera that lands on pixel (px, py), row 0 at the top.
Vec3 atPixel(float d, float px, float py)
{
    const float sx = (px - kWidth * 0.5f) / (kWidth * 0.5f);
    const float sy = (kHeight * 0.5f - py) / (kHeight * 0.5f);
    return {kEye.x + d, kEye.y - sx * d * kTanHalf * kAspect, kEye.z + sy * d * kTanHalf};
}


// Appends a quad as two triangles, wound so that its front faces the camera (or away).
void addQuad(BssMeshRecord& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, bool facingCamera = true)
{
    const bool towards = velmora::math::dot(velmora::math::cross(b - a, c - a), kEye - a) > 0.0f;
    if (towards != facingCamera)
        std::swap(b, d);
    const float base = float(mesh.vertices.size());
    for (Vec3 p : {a, b, c, d})
        mesh.vertices.push_back(p);
    const float tex = float(mesh.texVertices.size());
    for (Vec3 uv : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}) {
        mesh.texVertices.push_back(uv);
        mesh.lightmapVertices.push_back(uv);
    }
    for (Vec3 f : {Vec3{0, 1, 2}, Vec3{0, 2, 3}}) {
        mesh.faces.push_back({base + f.x, base + f.y, base + f.z});
        mesh.texFaces.push_back({tex + f.x, tex + f.y, tex + f.z});
        mesh.lightmapFaces.push_back({tex + f.x, tex + f.y, tex + f.z});
    }
    const Vec3 n = velmora::math::cross(b - a, c - a);
    for (int i = 0; i < 6; ++i)
        mesh.normals.push_back(n);
}

// A quad covering the pixel rectangle at depth d.
void addPixelRect(BssMeshRecord& mesh, float d, float x0, float y0, float x1, float y1, bool facingCamera = true)
{
    addQuad(mesh, atPixel(d, x0, y1), atPixel(d, x1, y1), atPixel(d, x1, y0), atPixel(d, x0, y0), facingCamera);
}

// Every quad added since `first` corners becomes one material run.
BssMaterialRecord run(const std::string& texture, std::size_t firstFace, std::size_t endFace, int index)
{
    BssMaterialRecord m;
    m.baseTextureName = texture;
    m.first = int(firstFace * 3);
    m.count = int((endFace - firstFace) * 3);
    m.materialIndex = index;
    return m;
}

BssMeshRecord mesh(const std::string& name, const std::string& parent)
{
    BssMeshRecord m;
    m.name = name;
    m.parentName = parent;
    return m;
}

// One-material mesh of pixel rectangles.
BssMeshRecord detail(const std::string& name, const std::string& texture, float d, float x0, float y0, float x1,
                     float y1)
{
    BssMeshRecord m = mesh(name, "roomA");
    addPixelRect(m, d, x0, y0, x1, y1);
    m.materials.push_back(run(texture, 0, m.faces.size(), 0));
    return m;
}

// Camera rotations as stored in the file (the loader conjugates them).
const Quat kLookPlusX{-0.5f, 0.5f, 0.5f, 0.5f};
const Quat kLookMinusX{-0.5f, -0.5f, -0.5f, 0.5f};
// A frame step that moves the camera by exactly one key a frame (0.075 x 40/3 is 1 in single
// precision, as the command line reads "13.333333").
constexpr float kOneKeyStep = 40.0f / 3.0f;
// At that step the camera shows key j - 1 in frame j: keys 0 to 39 look back at the wall
// behind the camera, key 40 on looks through the portal, first drawn in frame 41.
constexpr int kFirstFrameAtPortal = 41;

BssFile buildInterior()
{
    BssFile file;
    // Room A, lightmapped: walls with an opening into room B in the far wall.
    BssMeshRecord a = mesh("roomA", "Scene Root");
    const float x0 = 0, x1 = 1000, y0 = -500, y1 = 500, z0 = 0, z1 = 400;
    addQuad(a, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0});  // floor
    addQuad(a, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});  // ceiling
    addQuad(a, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});  // right
    addQuad(a, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1});  // left
    addQuad(a, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1});  // behind
    // Far wall around the opening y -150 .. 150, z 100 .. 300.
    addQuad(a, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, 100}, {x1, y0, 100});
    addQuad(a, {x1, y0, 300}, {x1, y1, 300}, {x1, y1, z1}, {x1, y0, z1});
    addQuad(a, {x1, y0, 100}, {x1, -150, 100}, {x1, -150, 300}, {x1, y0, 300});
    addQuad(a, {x1, 150, 100}, {x1, y1, 100}, {x1, y1, 300}, {x1, 150, 300});
    a.materials.push_back(run("wall.tga", 0, a.faces.size(), 0));
    a.hasLightmap = 1;
    a.lightmapName = "lightmap.tga";
    file.meshes.push_back(a);

    // Room B: one black wall far away, seen through the opening; only the fog lights it.
    BssMeshRecord b = mesh("roomB", "Scene Root");
    addQuad(b, {9000, -2000, -1000}, {9000, 2000, -1000}, {9000, 2000, 1400}, {9000, -2000, 1400});
    b.materials.push_back(run("black.tga", 0, b.faces.size(), 0));
    b.hasLightmap = 1;
    b.lightmapName = "farlight.tga";
    file.meshes.push_back(b);

    // Room C: a red board right in front of the camera that no portal leads to.
    BssMeshRecord c = mesh("roomC", "Scene Root");
    addPixelRect(c, 300, 120, 195, 200, 235);
    c.materials.push_back(run("red.tga", 0, c.faces.size(), 0));
    file.meshes.push_back(c);

    // Details of room A, one per material kind, none lightmapped.
    file.meshes.push_back(detail("poster", "green.tga", 850, 220, 95, 260, 115));
    file.meshes.push_back(detail("veil", "veil.tga", 850, 20, 95, 60, 115));

    BssMeshRecord glass = mesh("glass", "roomA");
    addPixelRect(glass, 500, 220, 130, 300, 175);  // additive, in front
    addPixelRect(glass, 700, 260, 140, 300, 170);  // opaque, behind it, drawn after it
    glass.materials.push_back(run("ad_blue.tga", 0, 2, 0));
    glass.materials.push_back(run("yellow.tga", 2, 4, 1));
    file.meshes.push_back(glass);

    BssMeshRecord sign = mesh("sign", "roomA");
    addPixelRect(sign, 800, 20, 62, 60, 84, false);  // back to the camera, two-sided
    addPixelRect(sign, 800, 70, 62, 100, 84, false);  // back to the camera, one-sided
    sign.materials.push_back(run("white.tga", 0, 2, 0));
    sign.materials.back().twoSided = 1;
    sign.materials.push_back(run("white.tga", 2, 4, 1));
    file.meshes.push_back(sign);

    BssMeshRecord lamp = detail("lamp", "black.tga", 800, 20, 156, 60, 180);
    lamp.materials[0].hasGlow = 1;
    lamp.materials[0].glowTextureName = "glow.tga";
    file.meshes.push_back(lamp);

    BssMeshRecord mirror = detail("mirror", "black.tga", 800, 70, 156, 100, 180);
    mirror.materials[0].hasEnv = 1;
    mirror.materials[0].envTextureName = "env.tga";
    file.meshes.push_back(mirror);

    BssPortalRecord portal;
    portal.fromRoom = "roomA";
    portal.toRoom = "roomB";
    // Wound counter-clockwise as seen from room A: the query pass culls back faces.
    portal.points = {{x1, 150, 100}, {x1, -150, 100}, {x1, -150, 300}, {x1, 150, 300}};
    portal.triangles = {{0, 1, 2}, {0, 2, 3}};
    portal.normal = {-1, 0, 0};
    file.portals.push_back(portal);

    BssCameraRecord camera;
    for (int k = 0; k < 300; ++k) {
        camera.positions.push_back(kEye);
        camera.rotations.push_back(k < kFirstFrameAtPortal - 1 ? kLookMinusX : kLookPlusX);
        camera.fovs.push_back(1.5707964f);  // 45 degrees after the loader's scale
    }
    file.cameras.push_back(camera);
    // Two short tracks for the tour, looking back across room A.
    for (int track = 0; track < 2; ++track) {
        BssCameraRecord other;
        for (int k = 0; k < 20; ++k) {
            other.positions.push_back({500.0f + float(k) * 10.0f, float(track) * 100.0f, 200.0f});
            other.rotations.push_back(kLookMinusX);
            other.fovs.push_back(1.2f);
        }
        file.cameras.push_back(other);
    }
    return file;
}

const std::map<std::string, Rgb> kTextures = {
    {"wall.tga", {100, 200, 250}}, {"lightmap.tga", {255, 128, 64}}, {"black.tga", {0, 0, 0}},
    {"red.tga", {255, 0, 0}},      {"green.tga", {50, 220, 50}},     {"ad_blue.tga", {0, 0, 120}},
    {"yellow.tga", {230, 230, 0}}, {"white.tga", {250, 250, 250}},   {"glow.tga", {0, 200, 0}},
    {"env.tga", {200, 0, 200}},    {"tex_default.tga", {255, 0, 255}},
    {"farlight.tga", {64, 128, 255}},
};
// Red at alpha 0.8: a base texture that blends.
const Rgb kVeil{250, 0, 0};
constexpr int kVeilAlpha = 204;

class RenderFrame : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline std::string program;

    static void SetUpTestSuite()
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            return;
        dir = freshTestDir("render");
        fs::create_directories(dir / "config");
        writeFile(dir / "content" / "Models" / "test.BSS", writeBss(buildInterior()));
        for (const auto& [name, colour] : kTextures)
            writeFile(dir / "content" / "Textures" / name, solidTga(colour));
        writeFile(dir / "content" / "Textures" / "veil.tga", solidTga(kVeil, 4, kVeilAlpha));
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

    // Runs the program headless and returns its last frame.
    velmora::platform::RgbImage frame(int frames, std::vector<std::string> extra = {}, float step = kOneKeyStep,
                                      int width = kWidth, int height = kHeight)
    {
        static int counter = 0;
        const fs::path shot = dir / ("shot" + std::to_string(counter++) + ".png");
        std::vector<std::string> args = {"--headless", "--size", std::to_string(width) + "x" + std::to_string(height),
                                         "--frames", std::to_string(frames), "--step", std::to_string(step),
                                         "--seed", "1", "--camera", "0", "--content", (dir / "content").string(),
                                         "--screenshot", shot.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("/s");
        EXPECT_EQ(run(args), 0);
        auto image = velmora::render::test::readPng(shot);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        return image;
    }

    int run(const std::vector<std::string>& args) { return velmora::render::test::runProgram(program, dir, args); }
};

// Lightmapped wall: base (100, 200, 250) times lightmap (255, 128, 64).
const Rgb kLitWall{100, 100, 63};
// The black far wall at depth 8900 under linear fog 2720 .. 12600 of grey 0.8 (fog amount
// 0.6255), times its lightmap (64, 128, 255) fogged the same way in its own pass.
const Rgb kFoggedBlack{76, 88, 112};

TEST_F(RenderFrame, MaterialPassesFogAndPortals)
{
    const auto image = frame(kFirstFrameAtPortal + 1);
    struct Probe {
        const char* what;
        int x, y;
        Rgb want;
    } probes[] = {
        {"lightmap multiplies the base texture", 30, 120, kLitWall},
        {"lightmapped floor", 160, 238, kLitWall},
        {"unlit detail shows its base texture", 240, 105, {50, 220, 50}},
        {"a base texture with alpha 0.8 blends (over the clear colour: the room comes later)", 40, 105,
         {kVeil.r * 4 / 5, 0, 0}},
        {"additive material adds to what is behind it", 240, 150, {100, 100, 63 + 120}},
        {"mesh behind the additive one, drawn after it, is not hidden by it", 280, 155, {230, 230, 0}},
        {"two-sided material seen from behind", 40, 73, {250, 250, 250}},
        {"one-sided material seen from behind is culled", 85, 73, kLitWall},
        {"glow layer adds its colour squared", 40, 168, {0, 157, 0}},
        {"reflection layer adds its colour squared", 85, 168, {157, 0, 157}},
        {"fog greys the distant lightmapped wall behind the portal, both layers apart", 160, 120, kFoggedBlack},
        {"a room no portal reaches is not drawn", 160, 215, kLitWall},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixel(image, p.x, p.y), p.want)) << p.what;
}

TEST_F(RenderFrame, QueriesOpenTheRoomBehindThePortalOneFrameLate)
{
    // The first frame that looks at the opening: the frustum walk opens room B at once,
    // the query variant only has last frame's result (taken facing away) and shows black.
    const auto frustum = frame(kFirstFrameAtPortal, {"--no-occlusion"});
    const auto queries = frame(kFirstFrameAtPortal);
    EXPECT_TRUE(near(pixel(frustum, 160, 120), kFoggedBlack));
    EXPECT_TRUE(near(pixel(queries, 160, 120), {0, 0, 0}));
    EXPECT_TRUE(near(pixel(queries, 30, 120), kLitWall));
}

TEST_F(RenderFrame, VariantsDrawTheSamePicture)
{
    const int frames = kFirstFrameAtPortal + 2;
    const auto reference = frame(frames);
    for (const auto& variant : std::vector<std::vector<std::string>>{
             {"--no-vbo"}, {"--no-occlusion"}, {"--no-vbo", "--no-occlusion"}}) {
        const auto image = frame(frames, variant);
        ASSERT_EQ(image.pixels.size(), reference.pixels.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            if (std::abs(int(image.pixels[i]) - int(reference.pixels[i])) > 2)
                ++differing;
        EXPECT_EQ(differing, 0u) << variant.front();
    }
}

// Columns of row y whose colour is near `want`: first and one past the last.
std::pair<int, int> span(const velmora::platform::RgbImage& image, int y, Rgb want)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width; ++x)
        if (near(pixel(image, x, y), want)) {
            if (first < 0)
                first = x;
            last = x + 1;
        }
    return {first, last};
}

TEST_F(RenderFrame, EveryScreenShapeKeepsThePicturesProportions)
{
    // The fogged opening at the centre is 1.33 units wide per unit of height on every screen:
    // a wider screen shows more of the room beside it, never a wider opening.
    const auto square = frame(kFirstFrameAtPortal + 1);
    const auto [left, right] = span(square, kHeight / 2, kFoggedBlack);
    ASSERT_GT(right - left, 20);
    for (int width : {426, 854, 240}) {
        const auto image = frame(kFirstFrameAtPortal + 1, {}, kOneKeyStep, width, kHeight);
        const auto [l, r] = span(image, kHeight / 2, kFoggedBlack);
        EXPECT_NEAR(r - l, right - left, 2) << width << "x" << kHeight;
        EXPECT_NEAR(l + r, width, 2) << "centred at " << width << "x" << kHeight;
    }
}

TEST_F(RenderFrame, CutSnapshotIsTheLastFrameAtFullResolution)
{
    // Track 0 asks for the snapshot as it enters key 297 (frame 297, one key per frame); frame
    // 298 shows it fully opaque over the cut. It is the view of frame 297, drawn without fog.
    constexpr int width = 640, height = 480;
    const auto live = frame(297, {}, kOneKeyStep, width, height);
    const auto frozen = frame(298, {}, kOneKeyStep, width, height);
    std::size_t compared = 0, differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb a = pixel(live, x, y);
            if (near(a, kFoggedBlack, 40))
                continue;  // fog is off while the snapshot is drawn
            ++compared;
            differing += !near(pixel(frozen, x, y), a, 3);
        }
    EXPECT_GT(compared, std::size_t(width * height / 2));
    EXPECT_EQ(differing, 0u) << "of " << compared << " pixels";
}

TEST_F(RenderFrame, WholeTourEndsCleanlyAndShowsEveryTrackOncePerCycle)
{
    // A track of 300 keys and two of 20 at a step of 3: a cycle lasts about 1490 frames.
    const fs::path shot = dir / "tour.png";
    const fs::path out = dir / "tour.json";
    EXPECT_EQ(velmora::render::test::runProgram(
                  program, dir,
                  {"--headless", "--size", "160x120", "--frames", "4000", "--step", "3", "--seed", "5", "--content",
                   (dir / "content").string(), "--screenshot", shot.string(), "--benchmark", "/s"},
                  out),
              0);
    EXPECT_TRUE(fs::exists(shot));

    // The benchmark line lists the tracks in the order the tour showed them.
    std::ifstream in(out);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t open = line.find("\"cameras\": [");
    ASSERT_NE(open, std::string::npos) << line;
    std::vector<int> visits;
    std::istringstream list(line.substr(open + 12, line.find(']', open) - open - 12));
    for (std::string item; std::getline(list, item, ',');)
        visits.push_back(std::stoi(item));
    ASSERT_GE(visits.size(), 6u) << line;
    for (std::size_t cycle = 0; cycle + 3 <= visits.size(); cycle += 3) {
        std::vector<int> seen(visits.begin() + long(cycle), visits.begin() + long(cycle) + 3);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ((std::vector<int>{0, 1, 2}), seen) << "cycle starting at visit " << cycle << ": " << line;
    }
}

}  // namespace
