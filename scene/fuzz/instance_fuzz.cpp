// Fuzz target: a .BSM model placed as an instance and animated as the clock and the orrery
// are, then transformed with its dummies placed (the callback counts the placed dummies). The
// last 16 bytes are also the placement rotation (the reader ignores bytes after the dummies).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/media_store.h"
#include "scene/model_instance.h"
#include "scene/scene_objects.h"
#include "scene/static_model.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

using namespace velmora;

namespace {
int gSpawns = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 16)
        return 0;
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    textures::gTextureManager.offline = true;
    textures::gTextureManager.probeOnly = true;
    scene::StaticModel model;
    scene::parseModelBytes(model, {data, size}, "fuzz.BSM");
    scene::appendModelVertices(model);
    scene::ModelInstance instance;
    scene::buildInstance(instance, model);
    std::memcpy(&instance.rotation, data + size - 16, 16);
    instance.position = {10.0f, 20.0f, 30.0f};
    platform::LocalTime time;
    time.hour = 15;
    time.minute = 42;
    time.second = 7;
    for (float step : {1.0f, 40.0f, 0.0f}) {
        scene::animateClock(instance, time, step);
        scene::animateOrrery(instance, step);
        scene::updateInstance(instance, step, [](scene::ModelDummy&) { ++gSpawns; });
    }
    scene::gVertexStore.clear();
    textures::gTextureManager.textures.clear();
    return 0;
}
