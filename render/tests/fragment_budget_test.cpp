// The fragments a frame of the demo interior shades, read from the rasteriser's own counters
// (--counters: the pipeline-statistics query) on fixed views: a hall seen through several
// doorways and a room full of instances. A change that makes the frame shade more per pixel
// (a pass that no longer joins the base, rooms drawn outside their doorways, new content) fails
// here instead of only showing as a slower frame.
#include "render/tests/program_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The value of "key": N in a line of JSON; -1 when absent.
double jsonNumber(const std::string& text, const std::string& key)
{
    const std::string quoted = "\"" + key + "\": ";
    const std::size_t at = text.find(quoted);
    if (at == std::string::npos)
        return -1.0;
    return std::strtod(text.c_str() + at + quoted.size(), nullptr);
}

class FragmentBudget : public ::testing::Test {
protected:
    fs::path dir;
    std::string program;

    void SetUp() override
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            GTEST_SKIP() << "VELMORA_EXE not set: the program is not built in this configuration";
        dir = fs::temp_directory_path() / ("velmora-fragments-" + std::to_string(::getpid()));
        fs::create_directories(dir / "config");
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // The counters' line of the last frames of a run along one track (a fixed step: the same
    // frames on every run), after the fade-in, whose cover would count a fragment per pixel.
    std::string counts(int track)
    {
        const fs::path out = dir / "out.txt";
        const int status = velmora::render::test::runProgram(
            program, dir,
            {"/s", "--headless", "--no-music", "--size", "640x360", "--camera", std::to_string(track), "--frames",
             "42", "--warmup", "38", "--step", "4", "--seed", "1", "--benchmark", "--counters"},
            out);
        EXPECT_EQ(status, 0);
        std::ifstream in(out);
        std::string line, found;
        while (std::getline(in, line))
            if (line.find("\"counted_frames\"") != std::string::npos)
                found = line;
        return found;
    }
};

TEST_F(FragmentBudget, FixedViewsShadeWithinTheirBound)
{
    // Measured with the joined passes, the doorway scissor, the held query results, the joined
    // instance layers and the shrunk faint sprites (2.48, 2.48 and 4.18 per pixel at most); the
    // drawing before all of them shaded 6.7, 4.1 and 7.1 on the interior of its day. The demo
    // interior's tracks: 0 starts in the hall, 7 in the study by the fire and its candles, 8 in
    // the observatory among its instances. The bounds leave about an eighth for content to come;
    // a track that now starts elsewhere is measured again here, with the reason.
    struct View {
        int track;
        double bound;
    } views[] = {{0, 2.8}, {7, 2.8}, {8, 4.7}};
    for (const View& view : views) {
        const std::string line = counts(view.track);
        if (line.empty())
            GTEST_SKIP() << "this OpenGL context has no pipeline-statistics queries";
        const double shaded = jsonNumber(line, "max_shaded_per_px");
        const double passed = jsonNumber(line, "passed_per_px");
        EXPECT_EQ(jsonNumber(line, "counted_frames"), 4.0) << line;
        EXPECT_LE(shaded, view.bound) << "track " << view.track << ": " << line;
        // Every pixel of the view is covered, and no more passes than was shaded.
        EXPECT_GE(passed, 0.9) << line;
        EXPECT_LE(passed, shaded) << line;
    }
}

}  // namespace
