// Runs the real program headless on content written by a test and reads back its last frame.
#pragma once

#include "platform/png_image.h"
#include "testing/child_process.h"
#include "testing/programs.h"
#include "textures/tga_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::render::test {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

// The folder a test's files go in, velmora-NAME-PID in the temporary folder, made empty.
inline fs::path freshTestDir(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("velmora-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// Removes that folder again, unless VELMORA_KEEP_TEMP asks to keep it for a look.
inline void removeTestDir(const fs::path& dir)
{
    if (!dir.empty() && !std::getenv("VELMORA_KEEP_TEMP"))
        fs::remove_all(dir);
}

inline void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8 x 8 TGA of one opaque colour: 24-bit, or 32-bit with components 4.
inline std::vector<std::uint8_t> solidTga(Rgb c, int components = 3, int alpha = 255)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 8 * 8; ++i) {
        pixels.insert(pixels.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        if (components == 4)
            pixels.push_back(std::uint8_t(alpha));
    }
    return textures::encodeTga(8, 8, components, pixels);
}

// Runs the program with its settings in dir/config, no display and no sound; the exit status.
// With an output path, the program's standard output goes to that file (and standard error to
// the errors path, when given).
inline int runProgram(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
                      const fs::path& output = {}, const fs::path& errors = {})
{
    velmora::test::ChildLaunch launch;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "VELMORA_NO_MESSAGE_BOX=1",
                        "SDL_AUDIODRIVER=dummy", "DISPLAY", "WAYLAND_DISPLAY"};
    launch.output = output.string();
    launch.errors = errors.string();
    return velmora::test::runChild(launch);
}

inline platform::RgbImage readPng(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::decodePng(bytes);
}

inline Rgb pixel(const platform::RgbImage& image, int x, int y)
{
    if (image.width == 0 || x < 0 || y < 0 || x >= image.width || y >= image.height)
        return {-1, -1, -1};
    const std::size_t i = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

inline ::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 4)
{
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

}  // namespace velmora::render::test
