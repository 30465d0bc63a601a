// The one view frustum that the visibility tests use; refreshed from the current
// OpenGL projection and model-view matrices.
#pragma once

#include "math/frustum.h"

namespace velmora::render {

extern math::Frustum gViewFrustum;

// Re-reads the frustum from the current projection and model-view matrices.
void refreshViewFrustum();

}  // namespace velmora::render
