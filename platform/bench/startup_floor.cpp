// The start-up floor: only what every run must do before its first picture, the way the saver
// does it. SDL's video, a window, an OpenGL context on the system's driver, one 1024 x 1024
// texture with its mip levels (halved on the CPU, as the loader builds them), one textured
// frame and glFinish. Run it next to `velmora --frames 1` to see how far the saver's start-up
// is above what the platform itself costs. Prints the phase marks as the saver's --benchmark
// does: {"startup_unix_ms": {"main": ..., "video": ..., "window": ..., "context": ...,
// "loaded": ..., "first_frame": ...}}.
//
//   startup_floor [--headless] [--size WxH]
#include "platform/gl_api.h"
#include "platform/startup_phases.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using velmora::platform::markStartupPhase;

namespace {

// A 2 x 2 box filter of an RGB image with even sides.
std::vector<std::uint8_t> halve(const std::vector<std::uint8_t>& src, int width, int height)
{
    const int w = width / 2, h = height / 2;
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int sx, int sy) { return int(src[(std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * 3 + std::size_t(c)]); };
                const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)] = std::uint8_t((sum + 2) / 4);
            }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    markStartupPhase("main");
    bool headless = false;
    int width = 1280, height = 720;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    if (headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    markStartupPhase("video");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("startup floor", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    if (!window) {
        std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    markStartupPhase("window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    markStartupPhase("context");

    // One texture and its mip chain, from a pattern instead of a decoder.
    int side = 1024;
    std::vector<std::uint8_t> level(std::size_t(side) * std::size_t(side) * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = &level[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(x ^ y);
            p[1] = std::uint8_t(x * 3);
            p[2] = std::uint8_t(y * 5);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (int mip = 0; side >= 1; ++mip) {
        glTexImage2D(GL_TEXTURE_2D, mip, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
        if (side == 1)
            break;
        level = halve(level, side, side);
        side /= 2;
    }
    markStartupPhase("loaded");

    // One frame: the textured screen, depth tested, then finished.
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(1, 0); glVertex2f(1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(-1, 1);
    glEnd();
    SDL_GL_SwapWindow(window);
    glFinish();
    markStartupPhase("first_frame");

    std::printf("{\"startup_unix_ms\": %s}\n", velmora::platform::startupPhasesJson().c_str());
    std::fflush(stdout);
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
