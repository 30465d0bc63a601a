// The node pass's instance and animated-model draws: the instance tree on the matrix stack,
// the emitters it brings into view, and the skinned vertices of an animated model.
#include "render/instance_draw.h"

#include "platform/gl_api.h"

#include <cstdint>
#include <vector>

#include "core/frame_clock.h"
#include "math/frustum.h"
#include "render/frame_passes.h"
#include "render/materials.h"
#include "render/view_frustum.h"
#include "render/visibility.h"
#include "scene/scene_objects.h"
#include "textures/texture_manager.h"

namespace velmora::render {

namespace {

// The tree walk's explicit stack, reused from frame to frame: no depth of tree a file
// describes can exhaust the call stack, and a steady frame allocates nothing.
std::vector<std::int32_t>& walkStorage()
{
    static thread_local std::vector<std::int32_t> stack;
    return stack;
}

std::vector<std::int32_t>& walkStack()
{
    std::vector<std::int32_t>& stack = walkStorage();
    stack.clear();
    return stack;
}

void drawLayer(const scene::ModelNode& node, std::uint32_t texture, bool sphereMapped)
{
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (sphereMapped)
        enableSphereMapping();
    glDepthFunc(GL_EQUAL);
    glDrawArrays(GL_TRIANGLES, GLint(node.firstVertex), GLsizei(node.endVertex - node.firstVertex));
    glEnable(GL_LIGHTING);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (sphereMapped) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
}

// Whether a node's reflection and glow may be laid in its base pass on texture units, in the
// order of the separate passes: an opaque base under opaque layers (no fragment fails the alpha
// test), its texture coordinates not scrolled (the separate layers share the base's texture
// matrix), and the caller found no fog reaching the model (the separate passes fog each layer on
// its own).
bool layersJoinNode(const scene::ModelNode& node)
{
    const textures::TextureManager& textureManager = textures::gTextureManager;
    if (!(node.hasEnv || node.hasGlow) || node.uScroll != 0.0f || node.vScroll != 0.0f ||
        !textureManager.isOpaque(node.baseTexture))
        return false;
    if ((node.hasEnv && !textureManager.isOpaque(node.envTexture)) ||
        (node.hasGlow && !textureManager.isOpaque(node.glowTexture)))
        return false;
    return canAddSquareLayers(1 + (node.hasEnv ? 1 : 0) + (node.hasGlow ? 1 : 0));
}

// One node's geometry: base layer, then reflection and glow laid over it, in separate passes
// or joined to the base pass. The indices of a sub-mesh are its vertex run in order, so the run
// is drawn directly.
void drawNodeGeometry(const scene::ModelNode& node, bool layersMayJoin)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, node.baseTexture);
    const bool scrolled = node.uScroll != 0.0f || node.vScroll != 0.0f;
    if (scrolled) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glTranslatef(node.uOffset, -node.vOffset, 0.0f);
        glMatrixMode(GL_MODELVIEW);
    }
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    const bool hasGeometry = node.endVertex > node.firstVertex;
    // Base x the baked light of each vertex, as a lightmap shows it (a model that never moves);
    // the colours come from client memory, addressed by the node's vertex numbers in the store.
    // The layers laid on top (joined or separate) are not lit.
    const bool baked = hasGeometry && node.bakedLight.size() == 3 * std::size_t(node.endVertex - node.firstVertex);
    if (baked) {
        glDisable(GL_LIGHTING);
        GLint buffer = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer != 0)
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(node.bakedLight.data());
        glColorPointer(3, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(first - 3 * std::uintptr_t(node.firstVertex)));
        if (buffer != 0)
            glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
        glEnableClientState(GL_COLOR_ARRAY);
        if (node.doubledLight)
            doubledModulateUnit(GL_PRIMARY_COLOR);
    }
    auto endBaked = [baked, &node] {
        if (baked) {
            if (node.doubledLight)
                endDoubledModulateUnit();
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glEnable(GL_LIGHTING);
        }
    };
    if (hasGeometry && layersMayJoin && layersJoinNode(node)) {
        int units = 1;
        if (node.hasEnv)
            addSquareLayerUnit(units++, node.envTexture, true);
        if (node.hasGlow)
            addSquareLayerUnit(units++, node.glowTexture, false);
        glDrawArrays(GL_TRIANGLES, GLint(node.firstVertex), GLsizei(node.endVertex - node.firstVertex));
        releaseLayerUnits(units);
        endBaked();
    } else if (hasGeometry) {
        glDrawArrays(GL_TRIANGLES, GLint(node.firstVertex), GLsizei(node.endVertex - node.firstVertex));
        endBaked();
        if (node.hasEnv)
            drawLayer(node, node.envTexture, true);
        if (node.hasGlow)
            drawLayer(node, node.glowTexture, false);
    }
    glEnable(GL_CULL_FACE);
    if (scrolled) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
}

// The matrix-stack walk: entering a node moves to its pivot and turns by its drawMatrix, leaving
// it undoes both. A left entry is stored as the complement of the node index, and each entry
// carries its parent's index (the parent pivot; Hull is its own parent).
void drawTree(const scene::ModelInstance& instance, int hull, bool layersMayJoin)
{
    std::vector<std::int32_t>& stack = walkStack();
    stack.push_back(hull);
    stack.push_back(hull);
    while (!stack.empty()) {
        const std::int32_t parentIndex = stack.back();
        stack.pop_back();
        const std::int32_t entry = stack.back();
        stack.pop_back();
        const bool leaving = entry < 0;
        const std::int32_t index = leaving ? ~entry : entry;
        const scene::ModelNode& node = instance.nodes[std::size_t(index)];
        const math::Vec3 in = node.pivot - instance.nodes[std::size_t(parentIndex)].pivot;
        if (leaving) {
            glMultMatrixf(node.undoMatrix.m);
            glTranslatef(-in.x, -in.y, -in.z);
            continue;
        }
        glTranslatef(in.x, in.y, in.z);
        glMultMatrixf(node.drawMatrix.m);
        drawNodeGeometry(node, layersMayJoin);
        stack.push_back(~index);
        stack.push_back(parentIndex);
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
            stack.push_back(*c);
            stack.push_back(index);
        }
    }
}

// An emitter placed in the view goes on the pass's list.
void noteIfEmitterInView(scene::ModelDummy& dummy)
{
    if (dummy.kind == scene::kEmitterDummy && math::sphereInFrustum(gViewFrustum, dummy.worldPosition, kEmitterRadius))
        noteEmitterInView(dummy);
}

}  // namespace

void reserveInstanceDraws(const scene::Scene& scene)
{
    // Two entries per node entered and per node left, and two per pending link.
    std::size_t most = 0;
    for (const scene::SceneNode* node : scene.nodes)
        if (node->instance)
            most = std::max(most, 4 * scene::treeWalkBound(*node->instance) + 2);
    std::vector<std::int32_t>& stack = walkStorage();
    stack.reserve(std::max(stack.capacity(), most));
}

void drawInstance(const scene::ModelInstance& instance, bool layersMayJoin)
{
    const int hull = scene::findHull(instance);
    if (hull < 0)
        return;
    const math::Vec3& p = instance.position;
    glTranslatef(p.x, p.y, p.z);
    const math::Mat4 place = scene::rotationMatrix(instance.rotation);
    glMultMatrixf(place.m);
    drawTree(instance, hull, layersMayJoin);
    const math::Mat4 unplace = scene::rotationMatrix(math::conjugate(instance.rotation));
    glMultMatrixf(unplace.m);
    glTranslatef(-p.x, -p.y, -p.z);
}

void drawInstanceNode(scene::SceneNode& node, bool layersMayJoin)
{
    if (!node.instance)
        return;
    scene::animateInstanceNode(node, frameStep(), core::gFrameClock.localTime, noteIfEmitterInView);
    drawInstance(*node.instance, layersMayJoin);
}

void drawAnimatedModel(const scene::AnimatedModel& model)
{
    const auto& vertices = model.drawVertices;
    glEnable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    // The leaves' soft edges blend as a material's base pass does, whatever the node drawn
    // before left: the frustum walk and the queries draw the nodes in different orders.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glVertexPointer(3, GL_FLOAT, sizeof(scene::AnimatedDrawVertex), vertices.data());
    glNormalPointer(GL_FLOAT, sizeof(math::Vec3), model.drawNormals.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(scene::AnimatedDrawVertex),
                      vertices.empty() ? nullptr : &vertices[0].uv[0]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, model.texture);
    if (!vertices.empty())
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

}  // namespace velmora::render
