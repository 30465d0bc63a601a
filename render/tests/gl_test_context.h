// A small offscreen OpenGL compatibility context for tests of the GL passes.
#pragma once

#include "platform/gl_api.h"
#include <SDL.h>

#include <string>

namespace velmora::render::test {

// Construction starts SDL video, then makes a hidden window, then a context, and stops at the
// first failure with SDL's message in error and the remaining handles null. A test checks ok()
// before it makes GL calls.
struct GlTestContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;

    GlTestContext(int width = 320, int height = 240)
    {
        // SDL picks its video driver during SDL_Init, so the hint has to come first.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        // These attributes only affect windows and contexts created after them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            error = SDL_GetError();
            return;
        }
        context = SDL_GL_CreateContext(window);
        if (!context) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window, context);
        // Entry points are looked up once the context is current, and before the first GL call
        // below.
        platform::gl::loadEntryPoints(SDL_GL_GetProcAddress);
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
    }
    ~GlTestContext()
    {
        // After an early return either handle may be null; the context goes before its window.
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The context is created last, so a non-null one implies that SDL and the window succeeded
    // too.
    bool ok() const { return context != nullptr; }
};

}  // namespace velmora::render::test
