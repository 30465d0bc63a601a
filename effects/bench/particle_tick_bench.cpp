// One particle tick that writes about 80,000 vertices.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "effects/particle_system.h"

using namespace velmora::effects;

static void ParticleTick80k(benchmark::State& state)
{
    ParticleSystem system;
    ParticleEffect effect;
    effect.layerCount = 2;
    for (int i = 0; i < 2; ++i) {
        ParticleLayer& layer = effect.layers[i];
        layer.particleCount = 100;
        layer.kind = i;
        layer.sizeBase = {10.0f, 2.0f, 0.0f};
        layer.velocityBase = {20.0f, 0.0f, 0.0f};
        layer.velocityRandom = {50.0f, 50.0f, 50.0f};
        layer.spawnBox = {100.0f, 100.0f, 100.0f};
        layer.alphaBase = 50.0f;
        layer.alphaPeak = 100.0f;
        // Without fading or size decay no particle dies, so every measured tick writes the same
        // number of quads.
        layer.fadeSpeed = 0.0f;
        layer.texture = static_cast<std::uint32_t>(i + 1);
    }
    // Each pass adds one burst per layer, 2 * 100 particles or 800 vertices, so the loop ends
    // after 100 passes at 80000, the count at which spawning stops.
    while (system.vertexCount < 80000) {
        system.accumulator = 0.0f;
        spawnBurstsOf(system, effect, {0, 0, 0}, {0, 0, 0, 1});
        updateParticles(system, 2.0f);
    }
    for (auto _ : state) {
        // A step of 2.0 is above 1.5, so each call runs a full tick.
        updateParticles(system, 2.0f);
        benchmark::DoNotOptimize(system.vertices.data());
    }
    state.counters["vertices"] = system.vertexCount;
}
BENCHMARK(ParticleTick80k)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
