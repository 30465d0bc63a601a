// What a placement dummy marks, as the model and scene files store it (an i32).
#pragma once

#include <cstdint>

namespace velmora::scene {

enum DummyKind : std::int32_t {
    kDetachedDummy = 1,       // never a member of its room, so the room walk never arms it
    kEmitterDummy = 2,        // particle emitter: "emit " + effect name
    kInstanceDummy = 3,       // placed static model: "instance " + model + " " + number
    kAnimatedModelDummy = 4,  // placed animated model: "animmodel " + model + " " + number
};

}  // namespace velmora::scene
