// The two scene objects that move on their own: the orrery turns its planets and the
// pendulum clock swings and shows the local time. Recognised by their node names.
#pragma once

#include "platform/clock.h"
#include "scene/model_instance.h"
#include "scene/scene.h"

#include <cstdint>

namespace velmora::scene {

// Shared by every node that carries the names below; it lives for the run.
struct SceneObjectsState {
    float orreryTime = 0.0f;              // degrees of turn of the planets with factor 1
    float pendulumAngle = 0.0f;           // degrees
    std::int32_t pendulumDirection = -1;  // +1 or -1
};
extern SceneObjectsState gSceneObjects;

// Orrery angles for orreryTime, then the orrery clock advances by frameStep.
void animateOrrery(ModelInstance& instance, float frameStep);

// Pendulum bounce and step, and the hands from the local time.
void animateClock(ModelInstance& instance, const platform::LocalTime& time, float frameStep);

// Angles of the clock's hands in degrees: minute, hour, second.
struct ClockHands {
    float minute = 0.0f, hour = 0.0f, second = 0.0f;
};
ClockHands clockHands(const platform::LocalTime& time);

// Positions, animates (orrery, clock) and updates an instance node for this frame; placed is
// called for each of its dummies.
void animateInstanceNode(SceneNode& node, float frameStep, const platform::LocalTime& time,
                         const DummyPlaced& placed = {});

}  // namespace velmora::scene
