// Lightmap baker: light stays in its room, shadows fall, charts never overlap, output is repeatable;
// lamps, spots, area lights and bounces against their closed-form values.
#include "authoring/baker/lightmap_baker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace baker = velmora::authoring::baker;
using baker::BakeVec3;

namespace {

void quad(baker::BakeMesh& m, BakeVec3 a, BakeVec3 b, BakeVec3 c, BakeVec3 d, BakeVec3 n)
{
    m.triangles.push_back({{a, b, c}, {n, n, n}});
    m.triangles.push_back({{a, c, d}, {n, n, n}});
}

// Axis-aligned box; inward = a room seen from inside.
void box(baker::BakeMesh& m, BakeVec3 lo, BakeVec3 hi, bool inward)
{
    BakeVec3 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    const float s = inward ? -1.f : 1.f;
    auto face = [&](int a, int b, int c, int d, BakeVec3 n) {
        n = {n.x * s, n.y * s, n.z * s};
        if (inward)
            quad(m, p[a], p[d], p[c], p[b], n);
        else
            quad(m, p[a], p[b], p[c], p[d], n);
    };
    face(0, 2, 3, 1, {0, 0, -1});
    face(4, 5, 7, 6, {0, 0, 1});
    face(0, 1, 5, 4, {0, -1, 0});
    face(2, 6, 7, 3, {0, 1, 0});
    face(0, 4, 6, 2, {-1, 0, 0});
    face(1, 3, 7, 5, {1, 0, 0});
}

struct TwoRooms {
    std::vector<baker::BakeMesh> meshes;
    std::vector<baker::BakeLight> lights;
    std::vector<baker::BakeWindow> windows;
    baker::BakeOptions options;

    TwoRooms()
    {
        meshes.resize(3);
        meshes[0].name = "room_a";
        box(meshes[0], {0, 0, 0}, {1000, 800, 400}, true);
        meshes[1].name = "room_b";  // shares the wall plane x = 1000..1020 with room a, no door
        box(meshes[1], {1020, 0, 0}, {2000, 800, 400}, true);
        meshes[2].name = "table";
        meshes[2].lightmapped = false;
        box(meshes[2], {400, 300, 0}, {700, 500, 120}, false);
        baker::BakeLight lamp;
        lamp.position = {550, 400, 350};
        lamp.intensity = 600;  // candela; would reach room b, were it not for the wall
        lamp.radius = 20;
        lights.push_back(lamp);
        options.shadowSamples = 8;
        options.gatherSamples = 32;
        options.threads = 2;
    }
    baker::BakeResult bake() const { return baker::bakeLightmaps(meshes, lights, windows, options); }
};

// The lightmap texel (three bytes) under a point of the mesh on a face with the given normal.
const std::uint8_t* texelAt(const baker::BakeMesh& mesh, const baker::BakedLightmap& map, BakeVec3 p, BakeVec3 normal)
{
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& tri = mesh.triangles[t];
        const BakeVec3& n = tri.normal[0];
        if (n.x * normal.x + n.y * normal.y + n.z * normal.z < 0.99f)
            continue;
        // Barycentric coordinates in the plane of the triangle.
        auto sub = [](BakeVec3 a, BakeVec3 b) { return BakeVec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
        auto dot = [](BakeVec3 a, BakeVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        BakeVec3 v0 = sub(tri.position[1], tri.position[0]), v1 = sub(tri.position[2], tri.position[0]),
                 v2 = sub(p, tri.position[0]);
        if (std::fabs(dot(v2, n)) > 1.0f)
            continue;
        float d00 = dot(v0, v0), d01 = dot(v0, v1), d11 = dot(v1, v1), d20 = dot(v2, v0), d21 = dot(v2, v1);
        float den = d00 * d11 - d01 * d01;
        float b1 = (d11 * d20 - d01 * d21) / den, b2 = (d00 * d21 - d01 * d20) / den, b0 = 1 - b1 - b2;
        if (b0 < -1e-4f || b1 < -1e-4f || b2 < -1e-4f)
            continue;
        const float* uv = &map.uv[t * 6];
        float u = b0 * uv[0] + b1 * uv[2] + b2 * uv[4], v = b0 * uv[1] + b1 * uv[3] + b2 * uv[5];
        int x = std::clamp(static_cast<int>(u * map.width), 0, map.width - 1);
        int y = std::clamp(static_cast<int>(v * map.height), 0, map.height - 1);
        return &map.rgb[(static_cast<std::size_t>(y) * map.width + x) * 3];
    }
    ADD_FAILURE() << "point not on mesh " << mesh.name;
    return nullptr;
}

// Brightness (sum of channels) of the lightmap at a point on the mesh.
int brightnessAt(const baker::BakeMesh& mesh, const baker::BakedLightmap& map, BakeVec3 p, BakeVec3 normal)
{
    const std::uint8_t* px = texelAt(mesh, map, p, normal);
    return px ? px[0] + px[1] + px[2] : -1;
}

// Light (lightmap units: what a white surface shows, 1 = white) of the green channel at a point.
float lightAt(const baker::BakeMesh& mesh, const baker::BakedLightmap& map, BakeVec3 p, BakeVec3 normal)
{
    const std::uint8_t* px = texelAt(mesh, map, p, normal);
    return px ? std::pow(px[1] / 255.0f, 2.2f) : -1;
}

// A floor 20 x 20 m (units are centimetres) that reflects nothing, under whatever light a case gives.
struct Floor {
    std::vector<baker::BakeMesh> meshes{1};
    std::vector<baker::BakeLight> lights;
    std::vector<baker::BakeWindow> windows;
    baker::BakeOptions options;
    Floor()
    {
        meshes[0].name = "floor";
        meshes[0].albedo = {0, 0, 0};
        quad(meshes[0], {-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0}, {0, 0, 1});
        options.texelsPerUnit = 0.1f;
        options.maxSize = 256;
        options.shadowSamples = 16;
        options.gatherSamples = 4;
        options.threads = 2;
    }
    float at(float x) const
    {
        baker::BakeResult r = baker::bakeLightmaps(meshes, lights, windows, options);
        EXPECT_TRUE(r.error.empty()) << r.error;
        return r.error.empty() ? lightAt(meshes[0], r.lightmaps[0], {x, 0, 0}, {0, 0, 1}) : -1;
    }
};

}  // namespace

// A lamp 2 m over the floor: the light falls with the square of the distance and the cosine of
// incidence, 683 cd being 1 W/sr and a surface showing irradiance / pi; a spot keeps to its cone
// with Cycles' falloff (the cosine to the axis); a small glowing panel gives radiance x area x
// cos x cos / (pi d^2).
TEST(LightmapBaker, DirectLightHasItsClosedFormValue)
{
    Floor f;
    baker::BakeLight lamp;
    lamp.position = {0, 0, 200};
    lamp.radius = 1;
    lamp.intensity = 0.5f * 683 * 3.14159265f * 4;  // 0.5 straight below
    f.lights.push_back(lamp);
    struct Case {
        float x, point, spot;
    };
    const float c20 = std::cos(20 * 3.14159265f / 180), x20 = 200 * std::tan(20 * 3.14159265f / 180);
    for (const Case& c : {Case{0, 0.5f, 0.5f}, Case{x20, 0.5f * c20 * c20 * c20, 0.5f * c20 * c20 * c20 * c20},
                          Case{200, 0.5f * 0.35355f, 0}, Case{300, 0.5f * 0.17067f, 0}}) {
        f.lights[0].direction = {0, 0, 0};
        EXPECT_NEAR(f.at(c.x), c.point, 0.04f * c.point + 0.002f) << "point light, x = " << c.x;
        f.lights[0].direction = {0, 0, -1};
        f.lights[0].outerCos = std::cos(30 * 3.14159265f / 180);
        f.lights[0].blend = 0.2f;
        EXPECT_NEAR(f.at(c.x), c.spot, 0.04f * c.spot + 0.002f) << "spot, x = " << c.x;
    }
    // Half way through the soft edge of a spot that softens all of its cone: smoothstep(0.5) = 0.5.
    f.lights[0].blend = 1;
    const float outer = std::cos(30 * 3.14159265f / 180), mid = outer + (1 - outer) * 0.5f;
    const float xm = 200 * std::tan(std::acos(mid));
    EXPECT_NEAR(f.at(xm), 0.5f * mid * mid * mid * mid * 0.5f, 0.02f) << "the spot's soft edge";

    Floor panel;
    baker::BakeMesh glow;
    glow.name = "panel";
    glow.lightmapped = false;
    glow.emission = {100, 100, 100};
    quad(glow, {-10, -10, 200}, {-10, 10, 200}, {10, 10, 200}, {10, -10, 200}, {0, 0, -1});
    panel.meshes.push_back(glow);
    EXPECT_NEAR(panel.at(0), 100 * 400 / (3.14159265f * 200 * 200), 0.015f);
    EXPECT_NEAR(panel.at(200), 100 * 400 * 0.25f / (3.14159265f * 200 * 200), 0.006f);
    // The same as a window.
    Floor window;
    window.windows.push_back({{-10, -10, 200}, {0, 20, 0}, {20, 0, 0}, {1, 1, 1}, 100, {}});
    EXPECT_NEAR(window.at(0), 100 * 400 / (3.14159265f * 200 * 200), 0.015f);
}

// A closed box whose walls glow with radiance e and reflect a: every wall receives the series
// e (1 + a + a^2 + ...) = e / (1 - a), bounce after bounce until the light stops changing.
TEST(LightmapBaker, BouncesSumTheSeriesOfAClosedBox)
{
    for (float albedo : {0.5f, 0.8f}) {
        std::vector<baker::BakeMesh> meshes(1);
        meshes[0].name = "box";
        box(meshes[0], {0, 0, 0}, {400, 400, 400}, true);
        meshes[0].albedo = {albedo, albedo, albedo};
        meshes[0].emission = {0.1f, 0.1f, 0.1f};
        meshes[0].emissionInLightmap = false;
        baker::BakeOptions options;
        options.texelsPerUnit = 0.05f;
        options.shadowSamples = 32;
        options.gatherSamples = 32;
        options.threads = 2;
        baker::BakeResult r = baker::bakeLightmaps(meshes, {}, {}, options);
        ASSERT_TRUE(r.error.empty()) << r.error;
        const float expected = 0.1f / (1 - albedo);
        for (BakeVec3 p : {BakeVec3{200, 200, 0}, BakeVec3{100, 300, 0}, BakeVec3{200, 200, 400}})
            EXPECT_NEAR(lightAt(meshes[0], r.lightmaps[0], p, {0, 0, p.z > 0 ? -1.f : 1.f}), expected, 0.05f * expected)
                << "albedo " << albedo << " at " << p.x << ", " << p.y << ", " << p.z;
        EXPECT_GT(r.bounces, 2) << r.bounces;
        EXPECT_LE(r.bounces, options.bounces);
    }
}

TEST(LightmapBaker, LightStaysInItsRoomAndCastsShadows)
{
    TwoRooms scene;
    baker::BakeResult lit = scene.bake();
    ASSERT_TRUE(lit.error.empty()) << lit.error;
    ASSERT_EQ(lit.lightmaps.size(), 3u);
    EXPECT_EQ(lit.lightmaps[2].width, 0) << "occluders get no lightmap";

    TwoRooms dark = scene;
    dark.lights.clear();
    baker::BakeResult unlit = dark.bake();
    // The lamp reaches room b only through the wall: its lightmap must not change at all.
    EXPECT_EQ(lit.lightmaps[1].rgb, unlit.lightmaps[1].rgb);
    EXPECT_NE(lit.lightmaps[0].rgb, unlit.lightmaps[0].rgb);

    const auto& room = scene.meshes[0];
    const auto& map = lit.lightmaps[0];
    const BakeVec3 up{0, 0, 1};
    int open = brightnessAt(room, map, {200, 150, 0}, up);
    int shadow = brightnessAt(room, map, {550, 540, 0}, up);  // beside the table, in its penumbra
    int under = brightnessAt(room, map, {550, 400, 0}, up);   // straight below the table
    int ceiling = brightnessAt(room, map, {550, 400, 400}, {0, 0, -1});
    EXPECT_LT(under * 2, open) << "the table shades the floor below it";
    EXPECT_GT(shadow, under);
    EXPECT_GT(ceiling, 0) << "the ceiling gets bounced light";
    int far = brightnessAt(room, map, {990, 790, 0}, up);
    EXPECT_GT(open, far);
}

TEST(LightmapBaker, ChartsAreInsideThePictureAndPaddedApart)
{
    TwoRooms scene;
    // An L-shaped floor, a cylinder of narrow faces and a loose triangle: many charts of all sizes.
    baker::BakeMesh& extra = scene.meshes.emplace_back();
    extra.name = "detail";
    quad(extra, {10, 10, 1}, {300, 10, 1}, {300, 100, 1}, {10, 100, 1}, {0, 0, 1});
    quad(extra, {10, 100, 1}, {100, 100, 1}, {100, 300, 1}, {10, 300, 1}, {0, 0, 1});
    for (int i = 0; i < 24; ++i) {
        float a0 = i * 6.2831853f / 24, a1 = (i + 1) * 6.2831853f / 24;
        BakeVec3 n{std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2), 0};
        quad(extra, {800 + 60 * std::cos(a0), 600 + 60 * std::sin(a0), 0},
             {800 + 60 * std::cos(a1), 600 + 60 * std::sin(a1), 0},
             {800 + 60 * std::cos(a1), 600 + 60 * std::sin(a1), 300},
             {800 + 60 * std::cos(a0), 600 + 60 * std::sin(a0), 300}, n);
    }
    scene.options.gatherSamples = 4;
    scene.options.shadowSamples = 1;
    baker::BakeResult result = scene.bake();
    ASSERT_TRUE(result.error.empty());
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        const baker::BakedLightmap& map = result.lightmaps[m];
        if (!scene.meshes[m].lightmapped)
            continue;
        ASSERT_EQ(map.uv.size(), scene.meshes[m].triangles.size() * 6);
        ASSERT_EQ(map.rgb.size(), static_cast<std::size_t>(map.width) * map.height * 3);
        // Texel boxes of triangles; triangles that touch in the picture must be neighbours in space
        // (the same chart), and every box keeps the padding from the border.
        struct Box {
            float x0, y0, x1, y1;
        };
        std::vector<Box> boxes;
        for (std::size_t t = 0; t < map.uv.size() / 6; ++t) {
            Box b{1e9f, 1e9f, -1e9f, -1e9f};
            for (int k = 0; k < 3; ++k) {
                float x = map.uv[t * 6 + k * 2] * map.width, y = map.uv[t * 6 + k * 2 + 1] * map.height;
                b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
            }
            EXPECT_GE(b.x0, scene.options.padding) << scene.meshes[m].name;
            EXPECT_GE(b.y0, scene.options.padding);
            EXPECT_LE(b.x1, map.width - scene.options.padding);
            EXPECT_LE(b.y1, map.height - scene.options.padding);
            boxes.push_back(b);
        }
        // Triangles facing apart (over 37 degrees, more than one chart may bend) never share texels:
        // their boxes are at least `padding` apart.
        for (std::size_t a = 0; a < boxes.size(); ++a)
            for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                const auto& na = scene.meshes[m].triangles[a].normal[0];
                const auto& nb = scene.meshes[m].triangles[b].normal[0];
                if (na.x * nb.x + na.y * nb.y + na.z * nb.z > 0.8f)
                    continue;
                float gapX = std::max(boxes[b].x0 - boxes[a].x1, boxes[a].x0 - boxes[b].x1);
                float gapY = std::max(boxes[b].y0 - boxes[a].y1, boxes[a].y0 - boxes[b].y1);
                EXPECT_GE(std::max(gapX, gapY), scene.options.padding - 0.01f)
                    << scene.meshes[m].name << " triangles " << a << " and " << b;
            }
    }
}

TEST(LightmapBaker, AMeshMayBringItsOwnLayout)
{
    TwoRooms scene;
    // Room a's twelve triangles laid out by hand: each face in a cell of a 3 x 2 grid.
    baker::BakeMesh& room = scene.meshes[0];
    for (std::size_t t = 0; t < room.triangles.size(); ++t) {
        const std::size_t face = t / 2;
        const float x0 = float(face % 3) / 3 + 0.02f, y0 = float(face / 3) / 2 + 0.02f, x1 = x0 + 0.29f, y1 = y0 + 0.46f;
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const int use[2][3] = {{0, 1, 2}, {0, 2, 3}};  // as quad() splits a b c d
        for (int k = 0; k < 3; ++k)
            room.uv.insert(room.uv.end(), {corners[use[t % 2][k]][0], corners[use[t % 2][k]][1]});
    }
    scene.options.gatherSamples = 8;
    baker::BakeResult result = scene.bake();
    ASSERT_TRUE(result.error.empty()) << result.error;
    const baker::BakedLightmap& map = result.lightmaps[0];
    EXPECT_EQ(map.uv, room.uv);
    EXPECT_EQ(map.width, map.height);
    EXPECT_GE(map.width, scene.options.minSize);
    // The lamp's pool on the floor is brighter than the far corner, read through the given layout.
    EXPECT_GT(brightnessAt(room, map, {550, 200, 0}, {0, 0, 1}), brightnessAt(room, map, {950, 750, 0}, {0, 0, 1}) + 30);
    // A layout must lie in the picture and cover every triangle.
    room.uv[3] = 1.5f;
    EXPECT_NE(scene.bake().error.find("outside 0 to 1"), std::string::npos);
    room.uv.resize(6);
    EXPECT_NE(scene.bake().error.find("another number of triangles"), std::string::npos);
}

TEST(LightmapBaker, SameBytesForAnyThreadCountAndFromTheCache)
{
    TwoRooms scene;
    scene.options.threads = 1;
    baker::BakeResult one = scene.bake();
    scene.options.threads = 3;
    baker::BakeResult three = scene.bake();
    ASSERT_EQ(one.lightmaps.size(), three.lightmaps.size());
    for (std::size_t i = 0; i < one.lightmaps.size(); ++i) {
        EXPECT_EQ(one.lightmaps[i].rgb, three.lightmaps[i].rgb);
        EXPECT_EQ(one.lightmaps[i].uv, three.lightmaps[i].uv);
    }
    EXPECT_EQ(one.inputHash, three.inputHash) << "the thread count is not part of the result";

    auto dir = std::filesystem::temp_directory_path() / ("velmora_lm_cache_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    scene.options.cacheDir = dir.string();
    baker::BakeResult first = scene.bake();
    baker::BakeResult second = scene.bake();
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(second.fromCache);
    for (std::size_t i = 0; i < one.lightmaps.size(); ++i) {
        EXPECT_EQ(second.lightmaps[i].rgb, one.lightmaps[i].rgb);
        EXPECT_EQ(second.lightmaps[i].uv, one.lightmaps[i].uv);
        EXPECT_EQ(second.lightmaps[i].tga(), one.lightmaps[i].tga());
    }
    // A damaged cache file is baked afresh, to the same bytes.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) / 2);
    baker::BakeResult repaired = scene.bake();
    EXPECT_FALSE(repaired.fromCache);
    EXPECT_EQ(repaired.lightmaps[0].rgb, one.lightmaps[0].rgb);
    EXPECT_TRUE(scene.bake().fromCache);
    // So is one whose payload has 20 bytes flipped in the middle of a picture: its size and
    // its layout still read well, its checksum does not.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::fstream file(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(std::streamoff(std::filesystem::file_size(entry.path()) / 2));
        char bytes[20];
        file.read(bytes, sizeof bytes);
        for (char& b : bytes)
            b = char(~b);
        file.seekp(std::streamoff(std::filesystem::file_size(entry.path()) / 2));
        file.write(bytes, sizeof bytes);
    }
    baker::BakeResult flipped = scene.bake();
    EXPECT_FALSE(flipped.fromCache);
    EXPECT_EQ(flipped.lightmaps[0].rgb, one.lightmaps[0].rgb);
    EXPECT_TRUE(scene.bake().fromCache);

    scene.lights[0].intensity = 500;  // a changed input bakes again and replaces the old result
    EXPECT_FALSE(scene.bake().fromCache);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST(LightmapBaker, RejectsValuesThatAreNotNumbers)
{
    TwoRooms bad = TwoRooms();
    bad.meshes[2].triangles[0].position[1].y = std::nanf("");
    EXPECT_NE(bad.bake().error.find("\"table\""), std::string::npos);
    bad = TwoRooms();
    bad.meshes[0].triangles[3].normal[2].z = INFINITY;
    EXPECT_NE(bad.bake().error.find("\"room_a\""), std::string::npos);
    bad = TwoRooms();
    bad.lights[0].outerCos = std::nanf("");
    EXPECT_NE(bad.bake().error.find("light 0"), std::string::npos);
    bad = TwoRooms();
    bad.windows.push_back({});
    bad.windows[0].edgeU.x = std::nanf("");
    EXPECT_NE(bad.bake().error.find("window 0"), std::string::npos);
}

TEST(LightmapBaker, ShadedLampsThrowPoolsAndCutOutsLetLightThrough)
{
    // The lamp shines down in a cone and a fifth of that elsewhere: the floor below is brighter
    // than with an even lamp, the ceiling above darker.
    TwoRooms even;
    even.meshes.pop_back();  // no table
    even.lights[0].position.z = 200;  // half way up: the ceiling's bounce does not outshine the pool
    TwoRooms shaded = even;
    shaded.lights[0].direction = {0, 0, -1};
    shaded.lights[0].outerCos = 0.7f;
    shaded.lights[0].spill = 0.2f;
    shaded.lights[0].intensity *= 1.5f;
    baker::BakeResult e = even.bake(), s = shaded.bake();
    ASSERT_TRUE(e.error.empty() && s.error.empty()) << e.error << s.error;
    const auto& room = even.meshes[0];
    const BakeVec3 up{0, 0, 1}, down{0, 0, -1};
    EXPECT_GT(brightnessAt(room, s.lightmaps[0], {550, 400, 0}, up),
              brightnessAt(room, e.lightmaps[0], {550, 400, 0}, up));
    EXPECT_LT(brightnessAt(room, s.lightmaps[0], {550, 400, 400}, down),
              brightnessAt(room, e.lightmaps[0], {550, 400, 400}, down));

    // A leaf quad over the floor below the lamp: solid, it shades the floor; with a clear texture
    // the light passes, and with a texture clear only in its left half only that half is lit.
    TwoRooms leaf = even;
    baker::BakeMesh q;
    q.name = "leaf";
    q.lightmapped = false;
    quad(q, {350, 200, 150}, {750, 200, 150}, {750, 600, 150}, {350, 600, 150}, up);
    q.textureUv = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    leaf.meshes.push_back(q);
    auto floorUnder = [&](const TwoRooms& scene, float x) {
        baker::BakeResult r = scene.bake();
        EXPECT_TRUE(r.error.empty()) << r.error;
        return brightnessAt(scene.meshes[0], r.lightmaps[0], {x, 400, 0}, up);
    };
    const int solidLeft = floorUnder(leaf, 420), solidRight = floorUnder(leaf, 680);
    leaf.meshes.back().alphaWidth = 2;
    leaf.meshes.back().alphaHeight = 1;
    leaf.meshes.back().alpha = {0, 255};
    const int halfLeft = floorUnder(leaf, 420), halfRight = floorUnder(leaf, 680);
    EXPECT_GT(halfLeft, solidLeft + 30) << "light passes the clear half";
    EXPECT_LT(halfRight + 60, halfLeft) << "the opaque half still shades";
    EXPECT_GE(halfRight, solidRight) << "and gets light bounced from the lit patch beside it";
    leaf.meshes.back().alpha = {255};
    EXPECT_NE(baker::bakeLightmaps(leaf.meshes, leaf.lights, leaf.windows, leaf.options).error, "")
        << "a mask of the wrong size is refused";
}

// A placed model's corners carry the light of the faces around them: a floor of two triangles
// under a lamp 2 m over its centre keeps, interpolated over its faces, the floor's mean light
// (closed form: L0 h^2 / (4 a^2) times the solid angle 4 asin(a^2 / (a^2 + h^2)) of the square),
// where the light at the corners themselves is a 19th of it; corners at one vertex agree.
TEST(LightmapBaker, CornerLightKeepsTheMeanLightOfItsFaces)
{
    Floor f;
    f.meshes[0].albedo = {0, 0, 0};
    baker::BakeLight lamp;
    lamp.position = {0, 0, 200};
    lamp.radius = 1;
    lamp.intensity = 0.5f * 683 * 3.14159265f * 4;  // 0.5 straight below
    f.lights.push_back(lamp);
    baker::BakeResult r = baker::bakeLightmaps(f.meshes, f.lights, f.windows, f.options);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::vector<std::uint8_t> corners = baker::bakedCornerLight(r.lightmaps[0], f.meshes[0]);
    ASSERT_EQ(corners.size(), 2u * 9);
    auto light = [&](std::size_t corner) { return std::pow(corners[corner * 3 + 1] / 255.0f, 2.2f); };
    // Triangles (a, b, c) and (a, c, d): a and c are shared.
    EXPECT_EQ(corners[0 * 3 + 1], corners[3 * 3 + 1]);
    EXPECT_EQ(corners[2 * 3 + 1], corners[4 * 3 + 1]);
    float mean = 0;
    for (std::size_t c = 0; c < 6; ++c)
        mean += light(c) / 6;  // two triangles of one area
    const float a = 1000, h = 200;
    const float expected = 0.5f * h * h * 4 * std::asin(a * a / (a * a + h * h)) / (4 * a * a);
    EXPECT_NEAR(mean, expected, 0.08f * expected);
    const float atCorner = 0.5f * std::pow(h / std::sqrt(h * h + 2 * a * a), 3.0f);
    EXPECT_LT(atCorner * 10, expected);
    // No lightmap, no light: black corners rather than a read past the picture.
    EXPECT_EQ(baker::bakedCornerLight(baker::BakedLightmap{}, f.meshes[0]), std::vector<std::uint8_t>(18, 0));
}

// Light stored at half for a renderer that draws it doubled: a lamp that gives a white surface
// twice white straight below clips at white as stored plainly, and comes back at 2 doubled; light
// below white comes back the same either way.
TEST(LightmapBaker, DoubledLightmapsKeepLightAboveWhite)
{
    Floor f;
    baker::BakeLight lamp;
    lamp.position = {0, 0, 200};
    lamp.radius = 1;
    lamp.intensity = 2.0f * 683 * 3.14159265f * 4;  // 2 straight below
    f.lights.push_back(lamp);
    const float x300 = 2.0f * 0.17067f;             // 0.34 at 3 m aside
    EXPECT_NEAR(f.at(0), 1.0f, 0.01f);
    EXPECT_NEAR(f.at(300), x300, 0.04f * x300);
    f.options.doubled = true;
    baker::BakeResult r = baker::bakeLightmaps(f.meshes, f.lights, f.windows, f.options);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.lightmaps[0].doubled);
    auto doubledAt = [&](float x) { return std::pow(2 * std::pow(lightAt(f.meshes[0], r.lightmaps[0], {x, 0, 0}, {0, 0, 1}), 1 / 2.2f), 2.2f); };
    EXPECT_NEAR(doubledAt(0), 2.0f, 0.08f);
    EXPECT_NEAR(doubledAt(300), x300, 0.05f * x300);
    // Not the same cache entry as the plain bake.
    baker::BakeOptions plain = f.options;
    plain.doubled = false;
    EXPECT_NE(baker::bakeInputHash(f.meshes, f.lights, f.windows, plain), baker::bakeInputHash(f.meshes, f.lights, f.windows, f.options));
}
