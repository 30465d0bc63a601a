// The preview mode: the fixed 154 x 120 picture inside the control panel's preview window.
#pragma once

#include <cstdint>

#include "platform/png_image.h"

namespace velmora::app {

inline constexpr int kPreviewWidth = 154;
inline constexpr int kPreviewHeight = 120;

// Shows the picture inside the X11 window gParentWindow (its own small window without a usable
// parent) until asked to close, then ends the process with status 0 (1 when no window could
// be made). Never returns.
[[noreturn]] void runPreview();

// The preview picture: resource "Picture" 154 as PNG, at 154 x 120; a plain colour when the
// resource is missing or does not decode to that size.
platform::RgbImage previewPicture();

}  // namespace velmora::app
