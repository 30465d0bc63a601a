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
        // Two vertices, one texture vertex and no faces, so no face or normal records follow.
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
    // The stored weights 3, 1, 0 sum to 4 and come out as 0.75, 0.25, 0.
    for (const char* want : {"\"texture\": \"fern.tga\"", "\"vertexCount\": 2", "\"boneCount\": 2",
                             "\"rootBones\": [\"root\"]", "\"bindPosition\": [0, 0, 50]",
                             "\"weights\": [0.75, 0.25, 0]", "\"frameCount\": 3", "\"boneIds\": [1]"})
        EXPECT_NE(out.find(want), std::string::npos) << want << " in " << out;

    // A bone number beyond the bones is refused.
    const Bytes bad = meshWithBone(2);
    // Two bones are numbered 0 and 1, so 2 is the first number out of range.
    write(dir / "bad.BSA", bad.data);
    EXPECT_EQ(run(exe + " anim info --file " + (dir / "bad.BSA").string(), out), 1);
    fs::remove_all(dir);
}

}  // namespace
