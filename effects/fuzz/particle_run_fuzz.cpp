// Fuzz target: a particle effect file driving the simulation. The first four bytes are the
// frame steps of the ticks; the rest is the file. Parsed layers spawn bursts at an emitter,
// which then tick, write their quads and fade, as in a run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/particle_system.h"
#include "core/random.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    effects::ParticleEffect effect;
    std::string error, note;
    if (!effects::parseEffect({data + 4, size - 4}, effect, error, &note))
        return 0;
    static auto system = std::make_unique<effects::ParticleSystem>();
    system->batches.clear();
    system->vertexCount = 0;
    system->accumulator = 0.0f;
    system->cameraPosition = {100.0f, -50.0f, 20.0f};
    core::seedRandom(data[0]);
    for (int tick = 0; tick < 8; ++tick) {
        effects::spawnBurstsOf(*system, effect, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.38268343f, 0.9238795f});
        // Steps of 0 to 6.375: both the fixed ticks and the long-frame ticks.
        effects::updateParticles(*system, float(data[tick % 4]) / 40.0f);
        if (system->vertexCount < 0 || system->vertexCount > effects::kVertexCapacity)
            __builtin_trap();
    }
    return 0;
}
