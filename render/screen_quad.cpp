// Screen quads: queued records drawn as textured, blended GL_QUADS.
#include "render/screen_quad.h"

#include "platform/gl_api.h"

namespace velmora::render {

// Collects rectangles during a frame and draws them together later. Queueing only appends a record
// to this shared list; drawing walks it in order, because a blended quad builds on what the
// earlier ones left on screen. A record holds a texture name and not its pixels, so the texture
// must still exist when the list is drawn.
std::vector<ScreenQuad> gScreenQuads;

void queueScreenQuad(float x, float y, float halfWidth, float halfHeight, float red, float green,
                     float blue, float alpha, std::uint32_t texture, std::int32_t blendSource,
                     std::int32_t blendDest)
{
    ScreenQuad quad;
    quad.x = x;
    quad.y = y;
    quad.halfWidth = halfWidth;
    quad.halfHeight = halfHeight;
    quad.colour[0] = red;
    quad.colour[1] = green;
    quad.colour[2] = blue;
    quad.colour[3] = alpha;
    quad.blendSource = blendSource;
    quad.blendDest = blendDest;
    quad.texture = texture;
    gScreenQuads.push_back(quad);
}

void drawTexturedRect(float left, float bottom, float right, float top)
{
    // With y up the corners run clockwise, a back face under OpenGL's default winding, so
    // back-face culling would drop the quad.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, bottom);
    glEnd();
}

void drawScreenQuads()
{
    glEnable(GL_BLEND);
    for (const ScreenQuad& quad : gScreenQuads) {
        glColor4fv(quad.colour);
        glBlendFunc(static_cast<GLenum>(quad.blendSource), static_cast<GLenum>(quad.blendDest));
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, quad.texture);
        // Centre 0 with half sizes 1 gives -1 to 1, the whole screen.
        drawTexturedRect(quad.x - quad.halfWidth, quad.y - quad.halfHeight, quad.x + quad.halfWidth,
                         quad.y + quad.halfHeight);
    }
    gScreenQuads.clear();
}

}  // namespace velmora::render
