// Black windows over every display but the run's: a full-screen run covers the whole desktop,
// and a key or a click on any display ends it, as on the run's own.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace velmora::platform {

// Makes a borderless full-screen window on every display except `runDisplay`, with the pixel
// format the run's window gets. Called before the run's window is made, so that the run's window
// is the newest and the one the compositor or window manager focuses. Returns how many.
int coverOtherDisplays(const char* title, int runDisplay);

// Paints every cover black with the run's context (made current on each in turn, then back on
// `runWindow`); called once the context exists, before the run's window shows its first frame,
// and again whenever a cover was exposed.
void paintCovers(SDL_Window* runWindow, void* context);

// True when a cover asked to be painted again since the last paint.
bool coversNeedPaint();

// True for an SDL window id of a cover.
bool isCoverWindow(std::uint32_t windowId);

// Destroys the covers.
void releaseCovers();

}  // namespace velmora::platform
