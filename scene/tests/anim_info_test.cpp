// velmora-tool anim info on an animated model written here: counts, bones, normalised
// weights, the clip; a malformed mesh fails with status 1.
#include <gtest/gtest.h>

#include "scene/tests/byte_builder.h"
#include "testing/programs.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes a hand-encoded mesh and clip into a temporary directory, runs the command-line tool on
// the mesh as a child process, and checks its exit status and fragments of its printed output.
// Only the mesh path is passed, so the clip fields in the output also show that the tool found the
// clip beside it by name. The same mesh with one bone number raised must be refused.
struct Bytes : velmora::scenetest::ByteBuilder<Bytes> {
    // Three axis vectors and a translation, twelve floats; the axes are the identity, so only the
    // translation tells keys apart.
    Bytes& key(float tx, float ty, float tz) { return vec(1, 0, 0).vec(0, 1, 0).vec(0, 0, 1).vec(tx, ty, tz); }
};

std::string tool() { return velmora::test::toolProgram(); }

// Returns the exit status, or -1 when the pipe cannot open or the shell did not exit normally, so
// a refusal (1) stays distinct from those.
int run(const std::string& command, std::string& out)
{
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buf{};
    out.clear();
    // Reads until fread returns 0; the output is drained before pclose so the child can finish
    // writing.
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool starts.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(AnimInfo, ReportsWhatTheLoaderBuilds)
{
    const std::string exe = tool();
    if (exe.empty())
        GTEST_SKIP() << "velmora-tool is not built in this configuration";
    const fs::path dir = fs::temp_directory_path() / ("velmora-anim-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto meshWithBone = [](float firstBone) {
        Bytes mesh;
        mesh.str("C:\\art\\fern.tga").i32(2).i32(2).i32(1).i32(0).vec(0, 0, 0);
        mesh.vec(1, 2, 3).vec(4, 5, 6);      // positions
        mesh.vec(3, 1, 0).vec(0, 0, 0);      // weights
        mesh.vec(firstBone, 0, 0).vec(0, 0, 0);  // bone numbers
        mesh.vec(0.5f, 0.5f, 0);             // one texture vertex
        mesh.i32(2).key(0, 0, 0).str("root").str("Scene Root").key(0, 0, 50).str("tip").str("root");
        return mesh;
    };
    const Bytes mesh = meshWithBone(1);
    write(dir / "fern.BSA", mesh.data);
    Bytes clip;
    clip.i32(2).i32(3).i32(1).i32(1);
    for (int f = 0; f < 3; ++f)
        clip.key(0, 0, 50);
    write(dir / "fern_anim.BSA", clip.data);

    std::string out;
    ASSERT_EQ(run(exe + " anim info --file " + (dir / "fern.BSA").string(), out), 0);
    for (const char* want : {"\"texture\": \"fern.tga\"", "\"vertexCount\": 2", "\"boneCount\": 2",
                             "\"rootBones\": [\"root\"]", "\"bindPosition\": [0, 0, 50]",
                             "\"weights\": [0.75, 0.25, 0]", "\"frameCount\": 3", "\"boneIds\": [1]"})
        EXPECT_NE(out.find(want), std::string::npos) << want << " in " << out;

    // A bone number past the file's two bones but within the 40 of a model: that weight is left
    // out and the vertex follows its other bone. Past the 40, the model is refused.
    write(dir / "past.BSA", meshWithBone(2).data);
    ASSERT_EQ(run(exe + " anim info --file " + (dir / "past.BSA").string() + " --clip /dev/null", out), 0);
    EXPECT_NE(out.find("\"weights\": [0, 1, 0]"), std::string::npos) << out;
    write(dir / "bad.BSA", meshWithBone(40).data);
    EXPECT_EQ(run(exe + " anim info --file " + (dir / "bad.BSA").string(), out), 1);

    // A clip file cut short is no mesh, whatever its first bytes read as.
    std::vector<std::uint8_t> cut = clip.data;
    cut.resize(28);
    write(dir / "cut.BSA", cut);
    EXPECT_EQ(run(exe + " anim info --file " + (dir / "cut.BSA").string() + " --clip /dev/null", out), 1) << out;

    // A repeated bone name: the bone under that name hangs under both, and keeps the pose of
    // the last one composed (the second "arm", 30 above the root, then 5 more).
    Bytes twoArms;
    twoArms.str("fern.tga").i32(1).i32(1).i32(1).i32(0).vec(0, 0, 0);
    twoArms.vec(0, 0, 0).vec(1, 0, 0).vec(2, 0, 0).vec(0.5f, 0.5f, 0);
    twoArms.i32(4).key(0, 0, 0).str("root").str("Scene Root").key(0, 0, 10).str("arm").str("root");
    twoArms.key(0, 0, 30).str("arm").str("root").key(0, 0, 5).str("tip").str("arm");
    write(dir / "arms.BSA", twoArms.data);
    ASSERT_EQ(run(exe + " anim info --file " + (dir / "arms.BSA").string() + " --clip /dev/null", out), 0);
    EXPECT_NE(out.find("\"name\": \"tip\", \"parentName\": \"arm\", \"bindPosition\": [0, 0, 35]"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\"parentName\": \"root\", \"bindPosition\": [0, 0, 10], \"children\": 1"), std::string::npos)
        << "the tip under the first arm too: " << out;
    fs::remove_all(dir);
}

}  // namespace
