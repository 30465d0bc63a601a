// Instance trees: build, transform pass, dummy placement and the matrix-stack draw.
#include "scene/model_instance.h"

#include "render/frame_hooks.h"
#include "render/materials.h"
#include "render/view_frustum.h"

#include "math/frustum.h"

#include <GL/glew.h>

#include <cmath>

namespace velmora::scene {

namespace {

constexpr float kEmitterRadius = 175.0f;
constexpr float kScrollSpeed = 0.0001f;

math::Vec3 sub(const math::Vec3& a, const math::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
math::Vec3 add(const math::Vec3& a, const math::Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Keeps every node at most once in the tree below Hull, so a file whose names form
// a loop or repeat cannot make the passes recurse without end.
void pruneRevisits(ModelInstance& instance, int index, std::vector<std::uint8_t>& seen)
{
    auto& children = instance.nodes[std::size_t(index)].children;
    std::vector<std::int32_t> kept;
    for (std::int32_t child : children) {
        if (seen[std::size_t(child)])
            continue;
        seen[std::size_t(child)] = 1;
        kept.push_back(child);
    }
    children = kept;
    instance.nodes[std::size_t(index)].childCount = std::int32_t(children.size());
    for (std::int32_t child : kept)
        pruneRevisits(instance, child, seen);
}

void transformNode(ModelInstance& instance, int index, const math::Quat& parentRotation,
                   const math::Vec3& parentPivot, const math::Vec3& parentPosition)
{
    ModelNode& node = instance.nodes[std::size_t(index)];
    // Half angles in radians, with pi taken as 3.14.
    const float hx = node.angleX * 3.14f * 0.0027777778f;
    const float hy = node.angleY * 3.14f * 0.0027777778f;
    const float hz = node.angleZ * 3.14f * 0.0027777778f;
    const math::Quat qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    const math::Quat qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    const math::Quat qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    node.localRotation = math::product(math::product(qy, qz), qx);
    node.worldRotation = math::product(parentRotation, node.localRotation);
    const math::Vec3 offset = math::rotate(parentRotation, sub(node.pivot, parentPivot));
    node.worldPosition = add(parentPosition, offset);
    node.drawMatrix = rotationMatrix(math::conjugate(node.localRotation));
    node.undoMatrix = rotationMatrix(node.localRotation);
    for (std::int32_t child : node.children)
        transformNode(instance, child, node.worldRotation, node.pivot, node.worldPosition);
}

void placeDummies(ModelInstance& instance, int index)
{
    ModelNode& node = instance.nodes[std::size_t(index)];
    const math::Quat unrotate = math::conjugate(instance.rotation);
    for (ModelDummy& dummy : node.dummies) {
        dummy.worldPosition = add(add(math::rotate(unrotate, dummy.position), node.worldPosition), instance.position);
        if (dummy.kind == 2 && math::sphereInFrustum(render::gViewFrustum, dummy.worldPosition, kEmitterRadius) &&
            render::gFrameHooks.spawnEffect)
            render::gFrameHooks.spawnEffect(dummy);
    }
    for (std::int32_t child : node.children)
        placeDummies(instance, child);
}

void drawLayer(const ModelNode& node, std::uint32_t texture, bool sphereMapped)
{
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (sphereMapped)
        render::enableSphereMapping();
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

// One node's geometry: base layer, then reflection and glow laid over it. The indices
// of a sub-mesh are its vertex run in order, so the run is drawn directly.
void drawNodeGeometry(const ModelNode& node)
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
    if (hasGeometry)
        glDrawArrays(GL_TRIANGLES, GLint(node.firstVertex), GLsizei(node.endVertex - node.firstVertex));
    if (node.hasEnv && hasGeometry)
        drawLayer(node, node.envTexture, true);
    if (node.hasGlow && hasGeometry)
        drawLayer(node, node.glowTexture, false);
    glEnable(GL_CULL_FACE);
    if (scrolled) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
}

void drawNode(const ModelInstance& instance, int index, const math::Vec3& parentPivot)
{
    const ModelNode& node = instance.nodes[std::size_t(index)];
    const math::Vec3 in = sub(node.pivot, parentPivot);
    glTranslatef(in.x, in.y, in.z);
    glMultMatrixf(node.drawMatrix.m);
    drawNodeGeometry(node);
    for (std::int32_t child : node.children)
        drawNode(instance, child, node.pivot);
    glMultMatrixf(node.undoMatrix.m);
    glTranslatef(-in.x, -in.y, -in.z);
}

ModelNode* findNode(ModelInstance& instance, std::string_view name)
{
    for (ModelNode& node : instance.nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

}  // namespace

math::Mat4 rotationMatrix(const math::Quat& q)
{
    math::Mat4 m = math::identity();
    math::toMatrix(q, m);
    return m;
}

int findHull(const ModelInstance& instance)
{
    for (std::size_t i = 0; i < instance.nodes.size(); ++i)
        if (instance.nodes[i].name == "Hull")
            return int(i);
    return -1;
}

void buildInstance(ModelInstance& instance, const StaticModel& model)
{
    instance.nodes.clear();
    instance.nodeCount = std::int32_t(model.subMeshes.size());
    instance.extent = model.extent;
    for (const SubMesh& mesh : model.subMeshes) {
        ModelNode node;
        node.firstVertex = mesh.firstVertex;
        node.endVertex = mesh.endVertex;
        node.attached = mesh.attached;
        node.pivot = mesh.pivot;
        node.hasEnv = mesh.hasEnv;
        node.hasGlow = mesh.hasGlow;
        node.uScroll = mesh.uScroll;
        node.vScroll = mesh.vScroll;
        node.baseTexture = mesh.baseTexture;
        node.envTexture = mesh.envTexture;
        node.glowTexture = mesh.glowTexture;
        node.name = mesh.name;
        node.parentName = mesh.parentName;
        node.indices = &mesh.indices;
        node.indexCount = std::uint32_t(mesh.indices.size());
        instance.nodes.push_back(std::move(node));
    }
    for (const ModelDummy& dummy : model.dummies) {
        for (ModelNode& node : instance.nodes) {
            if (node.name != dummy.parentName)
                continue;
            ModelDummy copy = dummy;
            copy.position = sub(copy.position, node.pivot);
            node.dummies.push_back(copy);
            node.dummyCount = std::int32_t(node.dummies.size());
        }
    }
    const std::size_t n = instance.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i && instance.nodes[j].attached && instance.nodes[j].parentName == instance.nodes[i].name)
                instance.nodes[i].children.push_back(std::int32_t(j));
        }
        instance.nodes[i].childCount = std::int32_t(instance.nodes[i].children.size());
    }
    const int hull = findHull(instance);
    if (hull >= 0) {
        std::vector<std::uint8_t> seen(n, 0);
        seen[std::size_t(hull)] = 1;
        pruneRevisits(instance, hull, seen);
    }
}

void updateInstance(ModelInstance& instance, float frameStep)
{
    const int hull = findHull(instance);
    if (hull >= 0) {
        const math::Quat identity{0.0f, 0.0f, 0.0f, 1.0f};
        transformNode(instance, hull, identity, math::Vec3{0, 0, 0}, math::Vec3{0, 0, 0});
        placeDummies(instance, hull);
    }
    for (ModelNode& node : instance.nodes) {
        node.uOffset += frameStep * kScrollSpeed * node.uScroll;
        node.vOffset += frameStep * kScrollSpeed * node.vScroll;
    }
}

void drawInstance(const ModelInstance& instance)
{
    const int hull = findHull(instance);
    if (hull < 0)
        return;
    const math::Vec3& p = instance.position;
    glTranslatef(p.x, p.y, p.z);
    const math::Mat4 place = rotationMatrix(instance.rotation);
    glMultMatrixf(place.m);
    drawNode(instance, hull, instance.nodes[std::size_t(hull)].pivot);
    const math::Mat4 unplace = rotationMatrix(math::conjugate(instance.rotation));
    glMultMatrixf(unplace.m);
    glTranslatef(-p.x, -p.y, -p.z);
}

void setNodeAngleY(ModelInstance& instance, std::string_view nodeName, float degrees)
{
    if (ModelNode* node = findNode(instance, nodeName))
        node->angleY = degrees;
}

void setNodeAngleZ(ModelInstance& instance, std::string_view nodeName, float degrees)
{
    if (ModelNode* node = findNode(instance, nodeName))
        node->angleZ = degrees;
}

}  // namespace velmora::scene
