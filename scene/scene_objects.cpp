// Orrery and pendulum clock animation, and the per-frame update of instance nodes.
#include "scene/scene_objects.h"

namespace velmora::scene {

// Animates two kinds of model instance by setting the angles of their named nodes, one from a
// running turn and the other from a pendulum swing plus the local time. animateInstanceNode
// chooses by the node's name and calls updateInstance last, after the new angles are set. The
// running values are shared, so two nodes with the same name would advance them twice in a frame.
SceneObjectsState gSceneObjects;

namespace {

struct OrreryTurn {
    const char* node;
    float factor;
};

constexpr OrreryTurn kOrreryTurns[] = {
    {"planet_dummy01", 0.6f}, {"planet_dummy02", 0.7f}, {"planet_dummy03", 0.5f},
    {"planet_dummy04", 0.3f}, {"planet01", 1.0f},       {"planet02", 1.0f},
    {"planet03", 0.1f},       {"planet04", 0.4f},       {"moon01", 2.0f},
};

}  // namespace

void animateOrrery(ModelInstance& instance, float frameStep)
{
    for (const OrreryTurn& turn : kOrreryTurns)
        setNodeAngleZ(instance, turn.node, gSceneObjects.orreryTime * turn.factor);
    // With a frameStep of 1 this adds 0.5, so moon01 turns 1 degree per call and planet03 0.05.
    gSceneObjects.orreryTime += frameStep * 0.5f;
}

ClockHands clockHands(const platform::LocalTime& time)
{
    // Hours 0 and 12 differ by a full turn, so the hand points the same way. At 15:30 the hour
    // value is 3.5, giving -105 degrees, and the minute hand gets -180.
    float hours = time.hour > 12 ? float(time.hour - 12) : float(time.hour);
    hours += float(time.minute) * 0.016666668f;
    return {float(time.minute) * -6.0f, hours * -30.0f, float(time.second) * -6.0f};
}

void animateClock(ModelInstance& instance, const platform::LocalTime& time, float frameStep)
{
    // The bounce runs before the step, so the angle may pass a limit by one step.
    if (gSceneObjects.pendulumAngle > 35.0f) {
        // Putting the angle back on the limit stops the next call from reversing again after a
        // shorter step.
        gSceneObjects.pendulumAngle = 35.0f;
        gSceneObjects.pendulumDirection = -gSceneObjects.pendulumDirection;
    } else if (gSceneObjects.pendulumAngle < 0.0f) {
        gSceneObjects.pendulumDirection = -gSceneObjects.pendulumDirection;
        gSceneObjects.pendulumAngle = 0.0f;
    }
    const ClockHands hands = clockHands(time);
    gSceneObjects.pendulumAngle += float(gSceneObjects.pendulumDirection) * frameStep * 0.6f;
    setNodeAngleY(instance, "Pendulum", -gSceneObjects.pendulumAngle);
    setNodeAngleY(instance, "Arrow01", hands.minute);
    setNodeAngleY(instance, "Arrow02", hands.hour);
    setNodeAngleY(instance, "Arrow03", hands.second);
}

void animateInstanceNode(SceneNode& node, float frameStep, const platform::LocalTime& time,
                         const DummyPlaced& placed)
{
    if (!node.instance)
        return;
    ModelInstance& instance = *node.instance;
    instance.position = node.position;
    if (node.name == "instance ssystem")
        animateOrrery(instance, frameStep);
    if (node.name == "instance clock")
        animateClock(instance, time, frameStep);
    updateInstance(instance, frameStep, placed);
}

}  // namespace velmora::scene
