// The node pass's draws of instances and animated models (scene/ holds their data and
// animation, render/ draws them).
#pragma once

#include "scene/animated_model.h"
#include "scene/model_instance.h"
#include "scene/scene.h"

namespace velmora::render {

// Draws the tree with the vertex store bound; the model-view matrix returns to its entry value.
// layersMayJoin: no fog reaches the model, so each node's reflection and glow may be laid in its
// base pass on texture units where its textures allow.
void drawInstance(const scene::ModelInstance& instance, bool layersMayJoin);

// Room for the walks of the scene's largest instance, made while the scene is prepared.
void reserveInstanceDraws(const scene::Scene& scene);

// Positions, animates and updates an instance node, notes the emitters it brings into view,
// and draws it (the node pass calls it with the vertex store and the node's lights bound).
void drawInstanceNode(scene::SceneNode& node, bool layersMayJoin);

// The model's skinned vertices from client memory, with its texture.
void drawAnimatedModel(const scene::AnimatedModel& model);

}  // namespace velmora::render
