// Runs the real program headless on content written by a test and reads back its last frame.
#pragma once

#include "platform/png_image.h"
#include "textures/tga_writer.h"
#include "testing/programs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::render::test {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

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
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!output.empty() && !std::freopen(output.c_str(), "w", stdout))
            ::_exit(126);
        if (!errors.empty() && !std::freopen(errors.c_str(), "w", stderr))
            ::_exit(126);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
