// Instance trees: build, transform pass and dummy placement.
#include "scene/model_instance.h"

#include "core/log.h"
#include "scene/name_links.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace velmora::scene {

namespace {

constexpr float kScrollSpeed = 0.0001f;

// Dummy copies and child links outside the drawn tree that repeated names may create per
// instance; a real model has about one per node.
constexpr std::size_t kMaxNodeLinks = std::size_t(1) << 20;
// The most visits a walk of one instance's tree makes beyond one per node (a node under two
// parents is visited twice).
constexpr std::size_t kMaxRepeatVisits = std::size_t(1) << 16;

using NameIndex = std::unordered_map<std::string_view, std::vector<std::int32_t>>;

void transformNode(ModelNode& node, const math::Quat& parentRotation,
                   const math::Vec3& parentPivot, const math::Vec3& parentPosition)
{
    // Half angles in radians, with pi taken as 3.14.
    const float hx = node.angleX * 3.14f * 0.0027777778f;
    const float hy = node.angleY * 3.14f * 0.0027777778f;
    const float hz = node.angleZ * 3.14f * 0.0027777778f;
    const math::Quat qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    const math::Quat qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    const math::Quat qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    node.localRotation = math::product(math::product(qy, qz), qx);
    node.worldRotation = math::product(parentRotation, node.localRotation);
    const math::Vec3 offset = math::rotate(parentRotation, node.pivot - parentPivot);
    node.worldPosition = parentPosition + offset;
    node.drawMatrix = rotationMatrix(math::conjugate(node.localRotation));
    node.undoMatrix = rotationMatrix(node.localRotation);
}

// A node of the transform walk and its parent's world rotation and position at this visit.
struct TransformEntry {
    std::int32_t node;
    math::Quat parentRotation;
    math::Vec3 parentPivot, parentPosition;
};

// The transform walk's explicit stack, reused from frame to frame and reserved as instances
// are built: no depth of tree a file describes can exhaust the call stack, and a steady frame
// allocates nothing.
std::vector<TransformEntry>& transformStack()
{
    static thread_local std::vector<TransformEntry> stack;
    return stack;
}

// Places a node's dummies in the world, from the node's world position of this visit.
void placeDummies(ModelInstance& instance, ModelNode& node, const math::Quat& unrotate, const DummyPlaced& placed)
{
    for (ModelDummy& dummy : node.dummies) {
        dummy.worldPosition = math::rotate(unrotate, dummy.position) + node.worldPosition + instance.position;
        if (placed)
            placed(dummy);
    }
}

// The transform pass over the tree below hull, parents before children, children in order;
// each node's dummies are placed as it is transformed. A node that hangs under two parents is
// visited under each, and its dummies are placed at each visit.
void transformTree(ModelInstance& instance, int hull, const DummyPlaced& placed)
{
    const math::Quat identity{0.0f, 0.0f, 0.0f, 1.0f};
    const math::Quat unrotate = math::conjugate(instance.rotation);
    ModelNode& root = instance.nodes[std::size_t(hull)];
    transformNode(root, identity, math::Vec3{0, 0, 0}, math::Vec3{0, 0, 0});
    placeDummies(instance, root, unrotate, placed);
    std::vector<TransformEntry>& stack = transformStack();
    stack.clear();
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it)
        stack.push_back({*it, root.worldRotation, root.pivot, root.worldPosition});
    while (!stack.empty()) {
        const TransformEntry entry = stack.back();
        stack.pop_back();
        ModelNode& node = instance.nodes[std::size_t(entry.node)];
        transformNode(node, entry.parentRotation, entry.parentPivot, entry.parentPosition);
        placeDummies(instance, node, unrotate, placed);
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
            stack.push_back({*c, node.worldRotation, node.pivot, node.worldPosition});
    }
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

std::size_t treeWalkBound(const ModelInstance& instance)
{
    std::size_t bound = instance.nodes.size() + 1;
    for (const ModelNode& node : instance.nodes)
        bound += node.children.size();
    return bound;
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
    instance.nodes.reserve(model.subMeshes.size());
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
    std::vector<ModelNode>& nodes = instance.nodes;
    const std::size_t n = nodes.size();

    // Names indexed once: the nodes called each name, and the attached nodes naming each
    // parent, both in ascending node order.
    NameIndex byName, byParent;
    for (std::size_t i = 0; i < n; ++i) {
        byName[nodes[i].name].push_back(std::int32_t(i));
        if (nodes[i].attached)
            byParent[nodes[i].parentName].push_back(std::int32_t(i));
    }
    std::size_t links = 0;
    bool dropped = false;
    auto spend = [&](std::size_t count) {
        if (links + count > kMaxNodeLinks) {
            dropped = true;
            return false;
        }
        links += count;
        return true;
    };

    // Every node named as a dummy's parent gets a copy, relative to its pivot.
    for (const ModelDummy& dummy : model.dummies) {
        const auto named = byName.find(dummy.parentName);
        if (named == byName.end())
            continue;
        for (std::int32_t i : named->second) {
            if (!spend(1))
                break;
            ModelNode& node = nodes[std::size_t(i)];
            ModelDummy copy = dummy;
            copy.position = copy.position - node.pivot;
            node.dummies.push_back(std::move(copy));
            node.dummyCount = std::int32_t(node.dummies.size());
        }
    }

    // Children by name: every attached node naming a node as its parent hangs under it, under
    // each node of that name when the name repeats, in ascending order.
    for (std::size_t i = 0; i < n; ++i) {
        const auto candidates = byParent.find(nodes[i].name);
        if (candidates == byParent.end())
            continue;
        for (std::int32_t j : candidates->second) {
            if (std::size_t(j) == i)
                continue;
            if (!spend(1))
                break;
            nodes[i].children.push_back(j);
        }
    }
    // Names that form a loop, or repeat so often that the tree below Hull would grow past its
    // bound, lose the links that would close the loop or grow it further.
    const int hull = findHull(instance);
    if (hull >= 0) {
        std::vector<std::vector<std::int32_t>> children(n);
        for (std::size_t i = 0; i < n; ++i)
            children[i] = std::move(nodes[i].children);
        const std::int32_t roots[] = {hull};
        if (pruneNameLinks(children, roots, n + kMaxRepeatVisits))
            core::gLog.writeLine("Model " + model.name + ": node names form a loop or repeat past " +
                                 std::to_string(n + kMaxRepeatVisits) + " visits under Hull; those links are dropped");
        for (std::size_t i = 0; i < n; ++i)
            nodes[i].children = std::move(children[i]);
    }
    for (ModelNode& node : nodes)
        node.childCount = std::int32_t(node.children.size());
    std::vector<TransformEntry>& stack = transformStack();
    stack.reserve(std::max(stack.capacity(), treeWalkBound(instance)));
    if (dropped)
        core::gLog.writeLine("Model " + model.name + ": more than " + std::to_string(kMaxNodeLinks) +
                            " dummy copies and child links from repeated names, the rest are dropped");
}

void updateInstance(ModelInstance& instance, float frameStep, const DummyPlaced& placed)
{
    const int hull = findHull(instance);
    if (hull >= 0) {
        transformTree(instance, hull, placed);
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
