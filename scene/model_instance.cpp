// Instance trees: build, transform pass and dummy placement.
#include "scene/model_instance.h"

#include <cmath>

namespace velmora::scene {

namespace {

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
    }
    for (std::int32_t child : node.children)
        placeDummies(instance, child);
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
