// velmora-tool mesh info and scene info on files written here byte by byte (an encoding of
// the formats independent of the writers), checked against the values the loaders must give.
#include <gtest/gtest.h>

#include "scene/tests/byte_builder.h"
#include "testing/programs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using velmora::scenetest::Bytes;

// Runs the built velmora-tool as a child process on small files encoded here and compares what it
// prints with fixed text fragments. A test assembles the bytes, write stores them in a temporary
// folder, and the returned path goes into the command line given to run or runBoth, which hand
// back the output and the status. SetUp finds the tool and makes the folder before each test, and
// TearDown removes the folder again. The command line is the only link to the loaders, so a change
// in the wording or spacing of the tool's output fails these tests as surely as a wrong value
// does.
class ToolInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool_ = velmora::test::toolProgram();
        // The skip leaves SetUp here, so dir_ stays empty and the test body does not run.
        if (tool_.empty())
            GTEST_SKIP() << "VELMORA_TOOL is not set to a built velmora-tool";
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("velmora_tool_info_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when no folder was made and dir_ is still empty.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller can start the tool on it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // Runs the tool; returns standard output, status in `status`.
    std::string run(const std::string& arguments, int& status)
    {
        // The length test comes first because size() - 4 would wrap around for shorter arguments.
        // Without the suffix, standard error is discarded so that it cannot mix with the output
        // being compared.
        const bool both = arguments.size() >= 4 && arguments.compare(arguments.size() - 4, 4, "2>&1") == 0;
        std::string command = "'" + tool_ + "' " + arguments + (both ? "" : " 2>/dev/null");
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buf[4096];
        // Reads until the tool closes its output. A single read would not do, as a pipe may
        // deliver the text in pieces and the output can exceed the buffer.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        // This is a wait status, not the plain exit code: an exit with 1 usually arrives as 256.
        // The callers therefore only compare it with 0.
        status = pclose(pipe);
        return out;
    }
    // Runs the tool with standard error folded into the output.
    std::string runBoth(const std::string& arguments, int& status)
    {
        // The redirection has to be the very end of the arguments, since run recognises it by the
        // last four characters and would otherwise add its own redirection to /dev/null.
        return run(arguments + " 2>&1", status);
    }
    std::string tool_;
    fs::path dir_;
};

// Sub-mesh with two triangles over four vertices, face indices stored with fractions.
void subMesh(Bytes& b, const std::string& texture, const std::string& name, const std::string& parent, float px)
{
    b.str(texture).u8(0).u8(0).str(name).str(parent);
    // The counts announce the arrays that follow in the same order: 4 positions, 2 faces, 3
    // texture coordinates and 2 texture faces. The pivot comes after them. Changing an array means
    // changing its count too.
    b.i32(4).i32(2).i32(3).i32(2).vec(px, 0, 0);
    b.vec(0, 0, 0).vec(4, 0, 0).vec(0, 6, 0).vec(0, 0, -8);
    // With the fractions cut off, the faces are 0, 1, 2 and 3, 2, 1. Rounding would turn 3.99 into
    // 4, past the last vertex index, 3.
    b.vec(0, 1.9f, 2.5f).vec(3.99f, 2, 1);
    b.vec(0, 0, 0).vec(1, 0, 0).vec(0, 1, 0);
    b.vec(0, 1, 2).vec(2, 1, 0);
    // One normal for each face corner, 2 faces times 3, rather than one for each vertex.
    for (int i = 0; i < 6; ++i)
        b.vec(0, 0, 1);
}

}  // namespace

TEST_F(ToolInfo, MeshInfo)
{
    Bytes b;
    b.i32(3);
    subMesh(b, "C:\\Max\\maps\\tex_clock.tga", "Hull", "Scene Root", 0);
    subMesh(b, "tex_arrow.tga", "Arrow01", "Hull", 1);
    // The trailing space in the parent name is deliberate test data: "Scene Root " is expected to
    // count as attached, while the exact "Scene Root" of the hull is not.
    subMesh(b, "d:/x/coll.tga", "CollMesh", "Scene Root ", 0);
    b.i32(1).vec(1, 2, 3).str("emit steam01").str("Hull").quat(0, 0, 0, 1).i32(2);
    std::string file = write("clock.BSM", b.data);
    int status = -1;
    std::string out = run("mesh info --file '" + file + "'", status);
    ASSERT_EQ(status, 0) << out;
    // Vertices are expected unshared, 2 faces times 3 corners, so the sub-meshes take 0 to 6, 6 to
    // 12 and 12 to 18 although each stores only 4. The extent 8, 12, 16 is twice the 4, 6, 8 that
    // the hull's vertices reach from the origin.
    const char* expected[] = {
        R"("subMeshCount": 3)",
        R"("name": "Hull", "parentName": "Scene Root", "attached": 0, "faceCount": 2, "vertexCount": 4, "firstVertex": 0, "endVertex": 6, "pivot": [0, 0, 0], "baseTexture": "tex_clock.tga")",
        R"("name": "Arrow01", "parentName": "Hull", "attached": 1, "faceCount": 2, "vertexCount": 4, "firstVertex": 6, "endVertex": 12, "pivot": [1, 0, 0], "baseTexture": "tex_arrow.tga")",
        R"("name": "CollMesh", "parentName": "Scene Root ", "attached": 1)",
        R"("firstVertex": 12, "endVertex": 18)",
        // Arrow01's first corner: vertex 0 minus the pivot (1, 0, 0).
        R"("firstCorner": {"position": [-1, 0, 0], "normal": [0, 0, 1], "uv": [0, 0]})",
        R"("dummies": [{"name": "emit steam01", "shortName": "steam01", "parentName": "Hull", "kind": 2, "position": [1, 2, 3])",
        R"("extent": [8, 12, 16])",
        R"("vertexStoreSize": 18)",
    };
    // Each fragment is searched for on its own, so its place in the output is not checked. A
    // failure names the fragment and shows the whole output.
    for (const char* e : expected)
        EXPECT_NE(out.find(e), std::string::npos) << e << "\nin: " << out;
    // A truncated copy fails with status 1 and prints nothing.
    std::vector<std::uint8_t> cut(b.data.begin(), b.data.end() - 5);
    // The missing 5 bytes are the final 4-byte integer and one byte of the rotation before it, so
    // the file breaks off inside its last record.
    out = run("mesh info --file '" + write("cut.BSM", cut) + "'", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "");
}

TEST_F(ToolInfo, SceneInfo)
{
    Bytes b;
    b.i32(3);
    // Room "hall": two faces, lightmapped, one run of entry 1 ("ad" texture -> additive).
    auto meshHead = [&b](const std::string& name, const std::string& parent) { b.str(name).str(parent); };
    meshHead("hall", "Scene Root");
    b.i32(2);
    // This entry covers no vertices and is not counted: the hall is expected to have materialCount
    // 1, yet its material keeps index 1, the entry's place in the file.
    b.str("None").u8(0).u8(0).u8(0).i32(0).i32(0).i32(0);
    b.str("C:\\maps\\add_glow.tga").u8(1).u8(0).u8(0).i32(0).i32(6).i32(1);
    // The counts are 3 positions, 2 faces, 3 texture coordinates and 1 lightmap coordinate; the
    // arrays below must match them.
    b.i32(3).i32(2).i32(3).i32(1).i32(2).u8(1).str("lm_hall.tga");
    // These corners give the expected box from -10, -10, 0 to 10, 10, 20, and its centre 0, 0, 10
    // is the position expected for the hall.
    b.vec(-10, -10, 0).vec(10, -10, 0).vec(10, 10, 20);
    b.vec(0, 1, 2).vec(2, 1, 0);
    b.vec(0, 0, 0).vec(1, 0, 0).vec(1, 1, 0);
    b.vec(0.5f, 0.5f, 0);
    b.vec(0, 1, 2).vec(2, 1, 0);
    b.vec(0, 0, 0).vec(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        b.vec(0, 0, 5);
    // Room "lib", plain: one face, one run of entry 0.
    meshHead("lib", "Scene Root");
    // The run starts at 0 within its own mesh. The tool is expected to report 6, because the
    // hall's 6 vertices come before it in the shared store.
    b.i32(1).str("wall.tga").u8(0).u8(0).u8(0).i32(0).i32(3).i32(0);
    b.i32(3).i32(1).i32(1).i32(0).i32(1).u8(0);
    b.vec(100, 0, 0).vec(110, 0, 0).vec(110, 10, 10).vec(0, 1, 2).vec(0, 0, 0).vec(0, 0, 0).vec(0, 0, 0);
    b.vec(1, 0, 0).vec(1, 0, 0).vec(1, 0, 0);
    // A detail mesh in the lib.
    meshHead("table", "lib");
    b.i32(1).str("Ad_table.tga").u8(0).u8(0).u8(0).i32(0).i32(3).i32(0);
    b.i32(3).i32(1).i32(1).i32(0).i32(1).u8(0);
    b.vec(101, 1, 0).vec(103, 1, 0).vec(103, 3, 1).vec(0, 1, 2).vec(0, 0, 0).vec(0, 0, 0).vec(0, 0, 0);
    b.vec(0, 0, 1).vec(0, 0, 1).vec(0, 0, 1);
    // One portal hall -> lib.
    b.i32(1).str("hall").str("lib").i32(4).vec(10, -2, 0).vec(10, 2, 0).vec(10, 2, 4).vec(10, -2, 4);
    // Two triangles over the four portal points, then the normal. The expected centre 10, 0, 2 is
    // the mean of the points, for instance (0 + 0 + 4 + 4) / 4 = 2 for z.
    b.i32(2).vec(0, 1, 2).vec(0, 2, 3).vec(1, 0, 0);
    // Two camera tracks of 3 and 5 keys.
    b.i32(2);
    // A track stores all its positions, then all rotations, then one float per key, not key by
    // key. The expected 57.3248405 equals 1.0 times 180 / 3.14; a more exact pi would give
    // 57.2957795.
    for (int keys : {3, 5}) {
        b.i32(keys);
        for (int k = 0; k < keys; ++k)
            b.vec(float(k), 0, 10);
        for (int k = 0; k < keys; ++k)
            b.quat(0, 0, 0, 1);
        for (int k = 0; k < keys; ++k)
            b.f32(1.0f);
    }
    // Dummies: an emitter in the hall, an instance of a missing model in the lib.
    b.i32(2);
    b.str("emit fire01").str("hall").i32(2).i32(0).i32(1).vec(1, 2, 3).quat(0, 0, 0, 1);
    // The name has two spaces before 03, and the expected model name "firepillar " keeps one of
    // them. The two keys make the node key animated.
    b.str("instance firepillar  03").str("lib").i32(3).i32(10).i32(2).vec(105, 5, 0).vec(106, 5, 0);
    b.quat(0, 0, 0, 1).quat(0, 0, 0, 1);
    // One light above the table, within the margin of the lib and the table, naming the hall
    // twice (a lightmapped room: no lights).
    b.i32(1).vec(102, 2, 50).vec(1, 0.5f, 0.25f).f32(40).f32(1).f32(2).f32(300).i32(2).str("hall").str("hall");
    std::string file = write("test.BSS", b.data);
    int status = -1;
    std::string out = run("scene info --file '" + file + "'", status);
    ASSERT_EQ(status, 0) << out;
    // The 4 nodes are the three meshes and the instance, which is why only the emitter remains
    // under dummies. The store holds 6 + 3 + 3 = 12 vertices. The light reaches 2 nodes, the lib
    // and the table.
    const char* expected[] = {
        R"("nodeCount": 4, "roomCount": 2, "objectCount": 2)",
        // Sort: hall (additive) is swapped behind lib and table; the instance keeps its place.
        R"("nodes": [{"name": "lib", "parentName": "Scene Root", "isRoom": 1, "lightmapped": 0, "isInstance": 0, "isAnimatedModel": 0, "isKeyAnimated": 0, "materialCount": 1, "lightCount": 1, "memberCount": 2, "portalCount": 0, "box": {"min": [100, 0, 0], "max": [110, 10, 10]})",
        R"({"name": "table", "parentName": "lib", "isRoom": 0, "lightmapped": 0, "isInstance": 0, "isAnimatedModel": 0, "isKeyAnimated": 0, "materialCount": 1, "lightCount": 1, "memberCount": 0)",
        R"({"name": "hall", "parentName": "Scene Root", "isRoom": 1, "lightmapped": 1, "isInstance": 0, "isAnimatedModel": 0, "isKeyAnimated": 0, "materialCount": 1, "lightCount": 0, "memberCount": 1, "portalCount": 1, "box": {"min": [-10, -10, 0], "max": [10, 10, 20]}, "position": [0, 0, 10])",
        R"("firstMaterial": {"firstVertex": 0, "vertexCount": 6, "materialIndex": 1, "additive": 1, "twoSided": 1)",
        R"("firstMaterial": {"firstVertex": 6, "vertexCount": 3, "materialIndex": 0, "additive": 0)",
        R"({"name": "instance firepillar  03", "parentName": "lib", "isRoom": 0, "lightmapped": 0, "isInstance": 1, "isAnimatedModel": 0, "isKeyAnimated": 1, "materialCount": 0, "lightCount": 0)",
        R"("radius": 1000, "size": [-3999996, -3999996, -3999996], "model": "firepillar ")",
        R"("portals": [{"fromRoom": "hall", "toRoom": "lib", "pointCount": 4, "triangleCount": 2, "centre": [10, 0, 2], "normal": [1, 0, 0], "targetFound": true}])",
        R"("cameras": [{"keyCount": 3, "fov": 57.3248405}, {"keyCount": 5, "fov": 57.3248405}])",
        R"("dummies": [{"name": "emit fire01", "shortName": "fire01", "parentName": "hall", "kind": 2, "keyCount": 1, "position": [1, 2, 3]}])",
        R"("affectedCount": 2)",
        R"("currentCamera": 0, "cameraBag": [1])",
        R"("modelCount": 1, "vertexStoreSize": 12)",
    };
    for (const char* e : expected)
        EXPECT_NE(out.find(e), std::string::npos) << e << "\nin: " << out;
}

TEST_F(ToolInfo, GarbageAndUnreadableInputsFailWithTheReason)
{
    const std::string empty = write("empty.bin", {});
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    bmp.resize(54 + 12, 0);
    // BMP header fields are little-endian, so setting the low byte is enough for these small
    // values; the other bytes stay zero.
    bmp[14] = 40, bmp[18] = 2, bmp[22] = 2, bmp[26] = 1, bmp[28] = 24, bmp[30] = 4;  // compression 4
    const std::string packedBmp = write("packed.bmp", bmp);
    const std::string badAnim = write("bad.BSA", {1, 0, 0, 0, 'x', 0xff, 0xff, 0xff, 0x7f});
    fs::create_directories(dir_ / "content" / "Textures");
    {
        // A sparse file past the size a media file may have.
        std::ofstream big(dir_ / "content" / "Textures" / "big.tga", std::ios::binary);
        // Seeking to 300 * 1048576 = 314572800 and writing one byte gives the 314572801 bytes
        // named in the expected refusal. The enclosing block closes the stream before the tool
        // runs.
        big.seekp(std::streamoff(300) << 20);
        big.put('x');
    }
    // One command line and a piece of the message it must produce.
    struct Case {
        std::string arguments, reason;
    };
    const Case cases[] = {
        {"mesh info --file '" + empty + "'", "is malformed: the file is empty"},
        {"scene info --file '" + empty + "'", "is malformed: the file is empty"},
        {"image info --file '" + packedBmp + "'", "cannot be decoded as bmp: BMP compression 4 is not supported"},
        {"image info --file '" + empty + "'", "cannot be decoded as tga: shorter than a TGA header"},
        {"anim info --file '" + badAnim + "'", "is malformed: Animated model"},
        {"particles info --file '" + empty + "'", "is malformed: too short for a layer count"},
        {"image info --content '" + (dir_ / "none").string() + "' Textures/a.tga", "content folder"},
        {"image info --content '" + (dir_ / "content").string() + "' Textures/big.tga", "refused: 314572801 bytes"},
    };
    for (const Case& c : cases) {
        int status = 0;
        // Standard error has to be included here, because run alone would throw away any reason
        // printed there.
        const std::string out = runBoth(c.arguments, status);
        EXPECT_NE(status, 0) << c.arguments;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.arguments << "\n" << out;
    }
}
