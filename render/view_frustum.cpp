// The view frustum of the visibility tests, read back from the current OpenGL matrices.
#include "render/view_frustum.h"

namespace velmora::render {

math::Frustum gViewFrustum;

void refreshViewFrustum()
{
    gViewFrustum = math::extractFrustum();
}

}  // namespace velmora::render
