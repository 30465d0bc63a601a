// ByteReader, the .BSM and .BSS record readers and writers: layout, round trips, truncation.
#include <gtest/gtest.h>

#include "scene/tests/byte_builder.h"

#include <cstring>

#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "scene/byte_reader.h"

using namespace velmora::scene;
using velmora::math::Quat;
using velmora::math::Vec3;

namespace {

// An independent little-endian appender, so the tests do not check the writer against itself.
using velmora::scenetest::Bytes;

// Several values here change if a reader or writer tidies them: a texture name with its folders, a
// face index of 2.9, normals of length 2 and 3. The round trip test compares bytes, so a trimmed
// path, a truncated index or a normalised normal would show there.
BsmFile sampleModel()
{
    BsmFile f;
    BsmSubMeshRecord hull;
    hull.baseTextureName = "C:\\art\\maps\\tex_clock.tga";
    hull.hasEnv = 1;
    hull.envTextureName = "env_chrome.tga";
    hull.name = "Hull";
    hull.parentName = "Scene Root";
    hull.pivot = {1, 2, 3};
    hull.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    hull.faces = {{0, 1, 2.9f}};
    hull.texVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    hull.texFaces = {{0, 1, 2}};
    hull.normals = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
    f.subMeshes.push_back(hull);
    // The copy keeps envTextureName although hasEnv is now 0. A texture name is written only
    // behind a nonzero flag, so this one never reaches the bytes; comparing encoded files instead
    // of structs leaves that difference out.
    BsmSubMeshRecord arrow = hull;
    arrow.hasEnv = 0;
    arrow.hasGlow = 7;  // any nonzero value means present; it is kept as stored
    arrow.glowTextureName = "glow.tga";
    arrow.name = "Arrow01";
    arrow.parentName = "Hull";
    f.subMeshes.push_back(arrow);
    f.dummies.push_back({{4, 5, 6}, "emit steam01", "Hull", {0, 0, 0, 1}, 2});
    return f;
}

// Fills the five sections of a scene: meshes, portals, cameras, dummies and lights. The tests
// below count on exactly one mesh and one light, so adding either here means changing them too.
BssFile sampleScene()
{
    BssFile f;
    BssMeshRecord room;
    room.name = "hall";
    room.parentName = "Scene Root";
    BssMaterialRecord none;
    none.baseTextureName = "None";
    BssMaterialRecord wall;
    wall.baseTextureName = "D:/maps/wall.tga";
    wall.twoSided = 1;
    wall.hasGlow = 1;
    wall.glowTextureName = "glow.tga";
    wall.first = 0;
    wall.count = 3;
    wall.materialIndex = 1;
    room.materials = {none, wall};
    room.hasLightmap = 1;
    room.lightmapName = "lm_hall.tga";
    room.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 5}};
    room.faces = {{0, 1, 2}};
    room.texVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The lightmap has its own vertex list, here with one entry against three texture vertices, so
    // index 0 is the one value lightmapFaces can hold.
    room.lightmapVertices = {{0.5f, 0.5f, 0}};
    room.texFaces = {{0, 1, 2}};
    room.lightmapFaces = {{0, 0, 0}};
    room.normals = {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}};
    f.meshes.push_back(room);
    f.portals.push_back({"hall", "lib", {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}}, {{0, 1, 2}}, {1, 0, 0}});
    f.cameras.push_back({{{1, 1, 1}, {2, 2, 2}}, {{0, 0, 0, 1}, {0, 0, 1, 0}}, {0.8f, 0.9f}});
    f.dummies.push_back({"emit fire01", "hall", 2, 0, {{1, 2, 3}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"instance clock", "hall", 3, 10, {{5, 5, 0}, {6, 5, 0}}, {{0, 0, 0, 1}, {0, 0, 0, 1}}});
    // The empty name has to survive the round trip, or "instance clock" would move from index 2 to
    // index 1.
    f.lights.push_back({{1, 2, 3}, {1, 0.5f, 0.25f}, 40, 1, 2, 300, {"hall", "", "instance clock"}});
    return f;
}

}  // namespace

TEST(ByteReader, StringRule)
{
    struct Case {
        std::string stored;
        std::string expected;
    } cases[] = {
        {"C:\\Program Files\\Art\\maps\\tex_clock.tga", "tex_clock.tga"},
        {"Hull", "Hull"},
        {"", ""},
        {"a/b\\c/d.tga", "d.tga"},
        {std::string("tex.tga\0\\junk", 12), "tex.tga"},  // text ends at the first zero byte
        {"folder\\", ""},
    };
    // The 77 behind each string shows that the reader moves on by the full stored length, not by
    // the length of the shortened text. In the case with a zero byte at index 7 the text is cut
    // there first; looking for the last slash before cutting would give "jun" instead of
    // "tex.tga".
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = Bytes().str(c.stored).i32(77).data;
        ByteReader in(bytes);
        EXPECT_EQ(in.readString(), c.expected) << c.stored;
        EXPECT_EQ(in.readInt32(), 77);
        EXPECT_FALSE(in.overrun);
    }
    // A length of zero or below reads no text bytes.
    std::vector<std::uint8_t> bytes = Bytes().i32(-5).i32(42).data;
    // The length of -5 still uses up its own four bytes, so the next read starts at the 42.
    ByteReader in(bytes);
    EXPECT_EQ(in.readString(), "");
    EXPECT_EQ(in.readInt32(), 42);
}

// No bytes at all is not an error, while running short is: both reads leave v at its old 5, but
// just the second sets overrun. Callers can therefore preset a default and check overrun once at
// the end.
TEST(ByteReader, NullBytesReadNothingAndShortBytesNeverPassTheEnd)
{
    ByteReader none;
    std::int32_t v = 5;
    none.readInt32(v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(none.position, 0);
    EXPECT_FALSE(none.overrun);

    std::vector<std::uint8_t> three = {1, 2, 3};
    ByteReader in(three);
    // Four bytes are needed and three are there. The position stays at 0, so a failed read does
    // not consume the part that was present.
    in.readInt32(v);
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(in.overrun);
    EXPECT_EQ(in.position, 0);
    // The length claims 1000 bytes and one follows. The length has to be checked against what is
    // left before any text is copied.
    std::vector<std::uint8_t> longString = Bytes().i32(1000).u8('a').data;
    ByteReader s(longString);
    EXPECT_EQ(s.readRawString(), "");
    EXPECT_TRUE(s.overrun);
}

TEST(BsmFormat, WriterLayoutMatchesAnIndependentEncoding)
{
    BsmFile f;
    BsmSubMeshRecord m;
    m.baseTextureName = "t.tga";
    m.hasEnv = 1;
    m.envTextureName = "e.tga";
    m.name = "Hull";
    m.parentName = "Scene Root";
    m.pivot = {1, 2, 3};
    m.vertices = {{4, 5, 6}};
    m.faces = {{0, 0, 0}};
    m.texVertices = {{0.5f, 0.25f, 0}};
    m.texFaces = {{0, 0, 0}};
    m.normals = {{0, 0, 1}};  // two corners missing: written as zero
    f.subMeshes.push_back(m);
    f.dummies.push_back({{7, 8, 9}, "emit a", "Hull", {0.1f, 0.2f, 0.3f, 0.4f}, 2});
    // Spelled out by hand, so that a mistake shared by the writer and the reader, which a round
    // trip cannot notice, fails here. The glow flag of 0 is followed directly by the name "Hull",
    // with no empty string between, and the single face gets three corner normals although the
    // record has one.
    Bytes e;
    e.i32(1).str("t.tga").u8(1).str("e.tga").u8(0).str("Hull").str("Scene Root");
    e.i32(1).i32(1).i32(1).i32(1).vec(1, 2, 3).vec(4, 5, 6).vec(0, 0, 0).vec(0.5f, 0.25f, 0).vec(0, 0, 0);
    e.vec(0, 0, 1).vec(0, 0, 0).vec(0, 0, 0);
    e.i32(1).vec(7, 8, 9).str("emit a").str("Hull").f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).i32(2);
    EXPECT_EQ(writeBsm(f), e.data);
}

TEST(BsmFormat, RoundTripIsExactAndEveryTruncationFails)
{
    std::vector<std::uint8_t> bytes = writeBsm(sampleModel());
    BsmFile back;
    std::string error;
    ASSERT_TRUE(readBsmRecords(bytes, back, error)) << error;
    // Encoding the records again and comparing bytes covers each stored field without naming it;
    // the checks below then pin a few values that are easy to alter.
    EXPECT_EQ(writeBsm(back), bytes);
    ASSERT_EQ(back.subMeshes.size(), 2u);
    EXPECT_EQ(back.subMeshes[0].baseTextureName, "C:\\art\\maps\\tex_clock.tga");  // raw bytes kept
    EXPECT_EQ(back.subMeshes[1].hasGlow, 7);
    EXPECT_EQ(back.dummies[0].name, "emit steam01");
    // Starts at 1 because zero bytes read successfully as an empty file, and stops one short of
    // the full size, which is valid.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_FALSE(readBsmRecords(cut, back, error)) << n;
        EXPECT_FALSE(error.empty());
    }
}

TEST(BsmFormat, HugeAndNegativeCountsFailWithoutAllocating)
{
    for (std::int32_t count : {0x7fffffff, 100000000, -1}) {
        std::vector<std::uint8_t> bytes = Bytes().i32(count).i32(0).data;
        BsmFile f;
        std::string error;
        EXPECT_FALSE(readBsmRecords(bytes, f, error)) << count;
    }
    // A vertex count far beyond the bytes.
    Bytes b;
    // 0x40000000 vertices of 12 bytes come to 0x300000000 bytes, whose low 32 bits are zero. A
    // size check done in 32 bits would wrap to 0 and let the count through.
    b.i32(1).str("t").u8(0).u8(0).str("Hull").str("Scene Root").i32(0x40000000).i32(0).i32(0).i32(0).vec(0, 0, 0);
    BsmFile f;
    std::string error;
    EXPECT_FALSE(readBsmRecords(b.data, f, error));
    EXPECT_NE(error.find("vertex count"), std::string::npos) << error;
    // No bytes at all reads as an empty file (a missing model).
    EXPECT_TRUE(readBsmRecords({}, f, error));
    EXPECT_TRUE(f.subMeshes.empty());
}

TEST(BssFormat, RoundTripIsExactAndTruncationKeepsWholeSections)
{
    std::vector<std::uint8_t> bytes = writeBss(sampleScene());
    BssFile back;
    BssReadResult r = readBssRecords(bytes, back);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.completeSections, 5);
    EXPECT_EQ(writeBss(back), bytes);
    EXPECT_EQ(back.meshes[0].materials[1].baseTextureName, "D:/maps/wall.tga");
    EXPECT_EQ(back.cameras[0].rotations[1].z, 1.0f);
    EXPECT_EQ(back.dummies[1].keyDelay, 10);
    EXPECT_EQ(back.lights[0].affectedNames[2], "instance clock");
    // The same BssFile is reused for each cut, so the reader has to start from an empty one: if it
    // appended, the mesh count below would grow past 1.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        BssReadResult rc = readBssRecords(cut, back);
        EXPECT_FALSE(rc.ok) << n;
        // The lights are the fifth and last section here, so even a cut of one byte leaves that
        // section incomplete and the count at 4 or less.
        EXPECT_LT(rc.completeSections, 5);
        // Only whole records survive: a cut inside the light section keeps all meshes.
        if (rc.completeSections >= 1) {
            EXPECT_EQ(back.meshes.size(), 1u);
        }
    }
}

// The bake's light after the lights: read back exactly; a cut or inconsistent block is reported
// and dropped whole while the five sections stay; other bytes after the lights are ignored.
TEST(BssFormat, BakedLightBlockRoundTripsAndADamagedOneIsDroppedWhole)
{
    BssFile f = sampleScene();
    // The block needs one lamp record for each light, and exactly one is added below.
    ASSERT_EQ(f.lights.size(), 1u);
    BssBakedLight& b = f.bakedLight;
    b.present = true;
    b.lamps.push_back({1, 5435, 25, {0, 0, -1}, 0.5f, 0.3f, 0.25f, "hall"});
    b.windows.push_back({{0, 0, 100}, {200, 0, 0}, {0, 0, 150}, {0.5f, 0.6f, 1}, 0.1f, "hall"});
    b.glows.push_back({"hall_shades", {0.9f, 0.8f, 0.6f}});
    b.placed.push_back({"instance clock", {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}});
    const std::vector<std::uint8_t> bytes = writeBss(f);
    BssFile back;
    BssReadResult r = readBssRecords(bytes, back);
    ASSERT_TRUE(r.ok) << r.error;
    // An intact block counts as a sixth section; a scene without one stops at 5 and is still ok.
    EXPECT_EQ(r.completeSections, 6);
    EXPECT_EQ(writeBss(back), bytes);
    ASSERT_TRUE(back.bakedLight.present);
    EXPECT_EQ(back.bakedLight.lamps[0].candela, 5435.0f);
    EXPECT_EQ(back.bakedLight.lamps[0].room, "hall");
    EXPECT_EQ(back.bakedLight.windows[0].radiance, 0.1f);
    EXPECT_EQ(back.bakedLight.glows[0].name, "hall_shades");
    EXPECT_EQ(back.bakedLight.placed[0].subMeshes[0][8], 9);
    EXPECT_TRUE(back.bakedLight.placed[0].subMeshes[1].empty());

    // The block comes straight after the lights, so the size of the same scene without it is the
    // offset of its tag.
    const std::size_t blockStart = writeBss(sampleScene()).size();
    // The tag takes four bytes. A shorter remainder cannot be recognised as the block and falls
    // under the rule for other trailing bytes, so the cuts that must fail begin once the tag is
    // whole.
    for (std::size_t n = blockStart + 4; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        BssReadResult rc = readBssRecords(cut, back);
        EXPECT_FALSE(rc.ok) << n;
        EXPECT_NE(rc.error.find("baked light"), std::string::npos) << rc.error;
        EXPECT_EQ(rc.completeSections, 5) << n;
        EXPECT_FALSE(back.bakedLight.present) << n;
        EXPECT_EQ(back.lights.size(), 1u) << n;
    }
    // A lamp record for every light, or the block is not believed.
    BssFile wrong = f;
    wrong.lights.push_back(wrong.lights[0]);
    std::vector<std::uint8_t> mismatched = writeBss(wrong);
    // The writer writes one lamp per light: make the block claim one lamp only.
    const std::size_t tagAt = writeBss([&] { BssFile g = wrong; g.bakedLight = {}; return g; }()).size();
    // The lamp count follows the four tag bytes in little-endian order, so this is its lowest
    // byte. It turns 2 into 1 while the scene still has two lights.
    mismatched[tagAt + 4] = 1;
    BssReadResult rm = readBssRecords(mismatched, back);
    EXPECT_FALSE(rm.ok);
    EXPECT_NE(rm.error.find("light count"), std::string::npos) << rm.error;
    // Stored at half: its own tag, the flag read back; an unknown flag is refused.
    BssFile doubled = f;
    doubled.bakedLight.doubled = true;
    const std::vector<std::uint8_t> twice = writeBss(doubled);
    // The extra byte is the flag, which sits between the tag and the lamp count; the plain form
    // has no such byte.
    ASSERT_EQ(twice.size(), bytes.size() + 1);
    EXPECT_EQ(twice[blockStart + 3], '2');
    BssReadResult rd = readBssRecords(twice, back);
    ASSERT_TRUE(rd.ok) << rd.error;
    EXPECT_TRUE(back.bakedLight.doubled);
    EXPECT_EQ(writeBss(back), twice);
    std::vector<std::uint8_t> unknown = twice;
    unknown[blockStart + 4] = 3;
    BssReadResult ru = readBssRecords(unknown, back);
    EXPECT_FALSE(ru.ok);
    EXPECT_FALSE(back.bakedLight.present);
    // Bytes after the lights that are not the block: read as before.
    std::vector<std::uint8_t> trailing = writeBss(sampleScene());
    // Six bytes are enough to hold a tag, so they are passed over because they do not match one,
    // not because they are too few.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6});
    BssReadResult rt = readBssRecords(trailing, back);
    EXPECT_TRUE(rt.ok) << rt.error;
    EXPECT_EQ(rt.completeSections, 5);
    EXPECT_FALSE(back.bakedLight.present);
}

TEST(BssFormat, WriterLayoutOfCameraDummyAndLight)
{
    BssFile f;
    f.cameras.push_back({{{1, 2, 3}}, {{0, 0, 0, 1}}, {0.5f}});
    f.dummies.push_back({"emit x", "r", 2, 10, {{1, 1, 1}}, {}});  // missing rotation: identity
    f.lights.push_back({{1, 2, 3}, {4, 5, 6}, 40, 1, 2, 300, {"a"}});
    Bytes e;
    // Sections without records still write their count, so the mesh and portal zeros come first
    // and the cameras begin at byte 8.
    e.i32(0).i32(0);
    e.i32(1).i32(1).vec(1, 2, 3).f32(0).f32(0).f32(0).f32(1).f32(0.5f);
    // The key count of 1 follows the one position. The rotation list is empty, so the writer fills
    // in 0, 0, 0, 1 to keep a rotation for that key.
    e.i32(1).str("emit x").str("r").i32(2).i32(10).i32(1).vec(1, 1, 1).f32(0).f32(0).f32(0).f32(1);
    e.i32(1).vec(1, 2, 3).vec(4, 5, 6).f32(40).f32(1).f32(2).f32(300).i32(1).str("a");
    EXPECT_EQ(writeBss(f), e.data);
}
