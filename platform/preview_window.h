// The preview's window: a child of a foreign X11 window (the control panel's preview area), or
// a small window of its own when there is no usable parent. It shows one fixed picture.
#pragma once

#include <cstdint>

#include "platform/png_image.h"

namespace velmora::platform {

// Opens the window showing the picture: inside X11 window parent when it exists, else as a
// small SDL window. False when neither could be made.
bool openPreviewWindow(std::uint64_t parent, const RgbImage& picture);

// Handles pending window events, waiting at most timeoutMs for one. False once the window is
// gone or asked to close.
bool pumpPreviewWindow(int timeoutMs);

// True while the preview sits inside a foreign parent window.
bool previewHasParent();

void closePreviewWindow();

}  // namespace velmora::platform
