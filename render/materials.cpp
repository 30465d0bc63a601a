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

// The layers of a joined draw, each on the next texture unit after the base's.
struct JoinedUnits {
    int glow = -1, lightmap = -1, env = -1;
    int count = 1;
};

JoinedUnits joinedUnits(const scene::Material& m)
{
    JoinedUnits units;
    if (m.hasGlow)
        units.glow = units.count++;
    if (m.lightmapped)
        units.lightmap = units.count++;
    if (m.hasEnv)
        units.env = units.count++;
    return units;
}

void selectUnit(int unit)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

// A unit that adds the square of its texel to what the units before it made, as a layer
// blended (GL_SRC_COLOR, GL_ONE) over the frame buffer adds it.
void squareAddUnit(std::uint32_t texture)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

}  // namespace

void doubledModulateUnit(GLenum other)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, other);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, other);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void endDoubledModulateUnit()
{
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

namespace {

void beginJoinedUnits(const scene::Material& m, const JoinedUnits& units)
{
    if (units.glow > 0)
        addSquareLayerUnit(units.glow, m.glowTexture, false);
    if (units.lightmap > 0) {
        selectUnit(units.lightmap);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.lightmapTexture);
        if (m.doubledLight)
            doubledModulateUnit(GL_PREVIOUS);
        else
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pointTexCoordArray(kLightmapTexCoordOffset);
    }
    if (units.env > 0)
        addSquareLayerUnit(units.env, m.envTexture, true);
    selectUnit(0);
}

void endJoinedUnits(const JoinedUnits& units)
{
    releaseLayerUnits(units.count);
}

// The sky's texture coordinates: the eye-space position of each vertex (texgen planes given
// under the identity), turned back into world axes by the transposed rotation of the view, is the
// direction from the eye through the surface in the world: the sky at infinity that direction
// looks at, the same wherever the eye stands.
void beginSkyCoordinates()
{
    GLfloat view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    static const GLfloat kPlanes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const GLenum coords[3] = {GL_S, GL_T, GL_R};
    glPushMatrix();
    glLoadIdentity();
    for (int i = 0; i < 3; ++i) {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(coords[i], GL_EYE_PLANE, kPlanes[i]);
    }
    glPopMatrix();
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    GLfloat toWorld[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            toWorld[col * 4 + row] = view[row * 4 + col];
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(toWorld);
    glMatrixMode(GL_MODELVIEW);
}

void endSkyCoordinates()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

void addSquareLayerUnit(int unit, std::uint32_t texture, bool sphereMapped)
{
    selectUnit(unit);
    squareAddUnit(texture);
    if (sphereMapped) {
        enableSphereMapping();
    } else {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pointTexCoordArray(kTexCoordOffset);
    }
    selectUnit(0);
}

void releaseLayerUnits(int count)
{
    for (int unit = 1; unit < count; ++unit) {
        selectUnit(unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_2D);
    }
    selectUnit(0);
}

bool canAddSquareLayers(int count)
{
    static int combineAdd = -1;
    if (combineAdd < 0) {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        combineAdd = extensions && (platform::gl::extensionListed(extensions, "GL_ATI_texture_env_combine3") ||
                                    platform::gl::extensionListed(extensions, "GL_NV_texture_env_combine4"))
                         ? 1
                         : 0;
    }
    return combineAdd == 1 && platform::gGraphics.maxTextureUnits >= count && glActiveTexture != nullptr &&
           glClientActiveTexture != nullptr;
}

bool layersCanJoinBase(const scene::Material& m)
{
    const textures::TextureManager& textureManager = textures::gTextureManager;
    if (m.additive || m.sky || !(m.lightmapped || m.hasGlow || m.hasEnv) || !textureManager.isOpaque(m.baseTexture))
        return false;
    if ((m.lightmapped && !textureManager.isOpaque(m.lightmapTexture)) ||
        (m.hasGlow && !textureManager.isOpaque(m.glowTexture)) || (m.hasEnv && !textureManager.isOpaque(m.envTexture)))
        return false;
    // The lightmap alone needs only the modulate mode; a glow or reflection the multiply-add.
    if (!m.hasGlow && !m.hasEnv)
        return platform::gGraphics.maxTextureUnits >= 2 && glActiveTexture != nullptr && glClientActiveTexture != nullptr;
    return canAddSquareLayers(joinedUnits(m).count);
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
    if (m.sky) {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, m.baseTexture);
        beginSkyCoordinates();
    } else {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.baseTexture);
    }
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
        const JoinedUnits units = joinedUnits(m);
        beginJoinedUnits(m, units);
        drawRanges(draw.joined);
        endJoinedUnits(units);
    }
    drawRanges(draw.layered);
    if (m.sky)
        endSkyCoordinates();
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
    // Glow (a sky carries its own light: neither glow nor lightmap is laid over it).
    if (m.hasGlow && !m.sky && !draw.layered.empty()) {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_SRC_COLOR, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.glowTexture);
        glDepthFunc(GL_EQUAL);
        drawLayer(draw.layered, textureManager.isOpaque(m.glowTexture));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHTING);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    }
    // Lightmap: multiplies the frame buffer by the lightmap colour.
    if (m.lightmapped && !m.sky && !draw.layered.empty()) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pointTexCoordArray(kLightmapTexCoordOffset);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        // A lightmap stored at half: src x dst + dst x src doubles the multiply.
        if (m.doubledLight)
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        else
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
    if (m.hasEnv && !draw.layered.empty()) {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_SRC_COLOR, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.envTexture);
        enableSphereMapping();
        glDepthFunc(GL_EQUAL);
        drawLayer(draw.layered, textureManager.isOpaque(m.envTexture));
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
