// The preview's window: a child of a foreign X11 window (the control panel's preview area), or
// a small window of its own when no parent is named (or headless). It shows one fixed picture.
#pragma once

#include <cstdint>

#include "platform/png_image.h"

namespace velmora::platform {

// Opens the window showing the picture: inside X11 window parent (not 0), or as a small SDL
// window without one. False when that window could not be made, a missing parent included.
bool openPreviewWindow(std::uint64_t parent, const RgbImage& picture);

// Handles pending window events, waiting at most timeoutMs for one. False once the window is
// gone or asked to close.
bool pumpPreviewWindow(int timeoutMs);

// True while the preview sits inside a foreign parent window.
bool previewHasParent();

void closePreviewWindow();

}  // namespace velmora::platform
