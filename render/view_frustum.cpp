// The view frustum of the visibility tests, read back from the current OpenGL matrices.
#include "render/view_frustum.h"

#include "platform/gl_api.h"

namespace velmora::render {

math::Frustum gViewFrustum;

void refreshViewFrustum()
{
    float projection[16], modelView[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    gViewFrustum = math::frustumFromMatrices(projection, modelView);
}

}  // namespace velmora::render
