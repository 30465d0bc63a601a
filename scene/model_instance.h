// ModelInstance: a placed copy of a static model with its own tree of nodes. The geometry is
// shared: each node draws its sub-mesh's run of the VertexStore (render/instance_draw.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "math/mat4.h"
#include "math/quat.h"
#include "math/vec3.h"
#include "scene/static_model.h"

namespace velmora::scene {

struct ModelNode {
    math::Vec3 worldPosition;
    float uOffset = 0.0f, vOffset = 0.0f;
    float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;  // degrees
    math::Mat4 drawMatrix, undoMatrix;                   // identity at creation
    math::Quat localRotation, worldRotation;             // identity at creation
    math::Vec3 pivot;
    std::uint8_t hasEnv = 0, hasGlow = 0;
    float uScroll = 0.0f, vScroll = 0.0f;
    std::uint32_t baseTexture = 0, envTexture = 0, glowTexture = 0;
    std::string name, parentName;
    std::uint32_t firstVertex = 0, endVertex = 0;
    std::int32_t childCount = 0;
    std::vector<std::int32_t> children;
    std::int32_t dummyCount = 0;
    std::vector<ModelDummy> dummies;
    std::uint8_t attached = 0;
    const std::vector<std::uint32_t>* indices = nullptr;  // the sub-mesh's list, shared
    std::uint32_t indexCount = 0;
    // The baked light of a placed model that never moves: RGB bytes per vertex of
    // [firstVertex, endVertex), drawn instead of the GL lights; empty: lit by the node's lights.
    std::vector<std::uint8_t> bakedLight;
    std::uint8_t doubledLight = 0;  // bakedLight is stored at half: drawn doubled
};

struct ModelInstance {
    std::int32_t nodeCount = 0;
    std::vector<ModelNode> nodes;
    math::Vec3 extent;
    math::Vec3 position;
    math::Quat rotation;  // placement rotation; identity at creation
};

// Builds the node tree of instance from model (nodes, dummies relative to their node, children).
void buildInstance(ModelInstance& instance, const StaticModel& model);

// Called for each dummy as it is placed in the world, in tree order (the renderer notes the
// emitters in view from here).
using DummyPlaced = std::function<void(ModelDummy& dummy)>;

// Recomputes the transforms from the angles and places the model's dummies in the world.
void updateInstance(ModelInstance& instance, float frameStep, const DummyPlaced& placed = {});

// The most entries a walk of the instance's tree keeps pending at once: one per node and link.
std::size_t treeWalkBound(const ModelInstance& instance);

// Sets the angle of the first node with exactly this name; no match changes nothing.
void setNodeAngleY(ModelInstance& instance, std::string_view nodeName, float degrees);
void setNodeAngleZ(ModelInstance& instance, std::string_view nodeName, float degrees);

// M(q): the identity with its rotation block written from q.
math::Mat4 rotationMatrix(const math::Quat& q);

// Index of the first node named exactly "Hull", or -1.
int findHull(const ModelInstance& instance);

}  // namespace velmora::scene
