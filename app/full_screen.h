// The full-screen run: window, loading sequence, music, main loop.
#pragma once

struct SDL_Window;

namespace velmora::app {

// Sets up the run from the settings' video mode (or --size), loads the world and runs the main
// loop, which releases everything. Returns the process status: 1 when no window could be made.
int runFullScreen();

// Graphics context, loading screen, glyphs, scene.
void loadWorld(SDL_Window* window);

}  // namespace velmora::app
