// Material passes, node lights, sphere mapping and fog. Each function sets its
// OpenGL state in the order the passes need; that order is what the image depends on.
#include "render/materials.h"

#include "render/frame_passes.h"

#include "platform/gl_api.h"
#include "platform/graphics_context.h"
#include "textures/texture_manager.h"

#include <algorithm>

namespace velmora::render {

namespace {

void drawRanges(const std::vector<DrawRange>& ranges)
{
    for (const DrawRange& r : ranges)
        glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
}

void drawRanges(const MaterialDraw& draw)
{
    drawRanges(draw.joined);
    drawRanges(draw.layered);
}

// Lights bound by the last bindNodeLights, so release disables exactly those.
int boundLightCount(const scene::SceneNode& node)
{
    GLint maxLights = 8;
    static GLint cached = 0;
    if (cached == 0) {
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        cached = std::max<GLint>(maxLights, 8);
    }
    return static_cast<int>(std::min<std::size_t>(node.lights.size(), std::size_t(cached)));
}

// A layer over the base pass. The fragments of an opaque texture all pass the alpha test
// (alpha 1 against 0.6), so it is drawn without the test, which lets the rasteriser test depth
// before shading.
void drawLayer(const std::vector<DrawRange>& ranges, bool opaque)
{
    if (opaque)
        glDisable(GL_ALPHA_TEST);
    drawRanges(ranges);
    if (opaque)
        glEnable(GL_ALPHA_TEST);
}

void drawLayer(const MaterialDraw& draw, bool opaque)
{
    if (opaque)
        glDisable(GL_ALPHA_TEST);
    drawRanges(draw);
    if (opaque)
        glEnable(GL_ALPHA_TEST);
}

// The lightmap on the second texture unit, modulating the base texture, with the lightmap
// coordinates of the vertex store.
void beginLightmapUnit(std::uint32_t lightmap)
{
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, lightmap);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    pointTexCoordArray(kLightmapTexCoordOffset);
}

void endLightmapUnit()
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

bool haveSecondTextureUnit()
{
    return platform::gGraphics.maxTextureUnits >= 2 && glActiveTexture != nullptr && glClientActiveTexture != nullptr;
}

}  // namespace

bool lightmapCanJoinBase(const scene::Material& m)
{
    const textures::TextureManager& textureManager = textures::gTextureManager;
    return !m.additive && m.lightmapped && !m.hasGlow && textureManager.isOpaque(m.baseTexture) &&
           textureManager.isOpaque(m.lightmapTexture) && haveSecondTextureUnit();
}

void drawMaterial(const scene::Material& m)
{
    static MaterialDraw whole;
    whole.joined.clear();
    whole.layered.assign(1, DrawRange{m.firstVertex, m.vertexCount});
    drawMaterial(m, whole);
}

void drawMaterial(const scene::Material& m, const MaterialDraw& draw)
{
    if (draw.joined.empty() && draw.layered.empty())
        return;
    // An opaque base draws the same without blending and the alpha test (its alpha is 1
    // everywhere), and they cost the rasteriser a read of the frame buffer and early depth.
    const textures::TextureManager& textureManager = textures::gTextureManager;
    const bool opaqueBase = !m.additive && textureManager.isOpaque(m.baseTexture);
    // Base state.
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m.baseTexture);
    // Two-sided batches draw their back faces too.
    if (m.twoSided)
        glDisable(GL_CULL_FACE);
    // Additive batches brighten what lies behind them and write no depth.
    if (m.additive) {
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    // Base pass.
    if (opaqueBase) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
    if (!draw.joined.empty()) {
        beginLightmapUnit(m.lightmapTexture);
        drawRanges(draw.joined);
        endLightmapUnit();
    }
    drawRanges(draw.layered);
    if (opaqueBase) {
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
    }
    // Back to the opaque state after an additive batch.
    if (m.additive) {
        glEnable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Glow.
    if (m.hasGlow) {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_SRC_COLOR, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.glowTexture);
        glDepthFunc(GL_EQUAL);
        drawLayer(draw, textureManager.isOpaque(m.glowTexture));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHTING);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    }
    // Lightmap: multiplies the frame buffer by the lightmap colour.
    if (m.lightmapped && !draw.layered.empty()) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pointTexCoordArray(kLightmapTexCoordOffset);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.lightmapTexture);
        glDepthFunc(GL_EQUAL);
        drawLayer(draw.layered, textureManager.isOpaque(m.lightmapTexture));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHTING);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        pointTexCoordArray(kTexCoordOffset);
    }
    // Reflection.
    if (m.hasEnv) {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_SRC_COLOR, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.envTexture);
        enableSphereMapping();
        glDepthFunc(GL_EQUAL);
        drawLayer(draw, textureManager.isOpaque(m.envTexture));
        glEnable(GL_LIGHTING);
        glDepthFunc(GL_LESS);
        glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
    // Culling back on, and the reflection's texture state undone.
    if (m.twoSided)
        glEnable(GL_CULL_FACE);
    if (m.hasEnv) {
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
}

void bindNodeLights(const scene::SceneNode& node)
{
    static const GLfloat kSpecular[4] = {0.21f, 0.21f, 0.21f, 1.0f};
    const int count = boundLightCount(node);
    for (int i = 0; i < count; ++i) {
        const scene::SceneLight& light = *node.lights[std::size_t(i)];
        const GLenum id = GLenum(GL_LIGHT0 + i);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kSpecular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 22.0f);
        glLightfv(id, GL_AMBIENT, light.ambient);
        glLightfv(id, GL_DIFFUSE, light.diffuse);
        glLightfv(id, GL_SPECULAR, light.specular);
        glLightfv(id, GL_POSITION, light.position);
        glLightf(id, GL_LINEAR_ATTENUATION, light.range * 2e-6f);
        glEnable(id);
    }
    glEnable(GL_LIGHTING);
}

void releaseNodeLights(const scene::SceneNode& node)
{
    const int count = boundLightCount(node);
    for (int i = 0; i < count; ++i)
        glDisable(GLenum(GL_LIGHT0 + i));
    glEnable(GL_LIGHTING);
}

void enableSphereMapping()
{
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

void setupFog()
{
    static const GLfloat kFogColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, kFogColour);
    glFogf(GL_FOG_DENSITY, kFogDensity);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
}

}  // namespace velmora::render
