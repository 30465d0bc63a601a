// Particle effects: bursts of sprites spawned from emitter dummies, simulated in fixed ticks
// and drawn from one shared vertex array after the scene.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "effects/sprite_reach.h"
#include "math/quat.h"
#include "math/vec3.h"

namespace velmora::scene {
struct Scene;
}

namespace velmora::effects {

inline constexpr int kMaxLayers = 5;
inline constexpr std::size_t kLayerParameterBytes = 119;
inline constexpr int kVertexCapacity = 100000;
inline constexpr int kSpawnVertexLimit = 80000;
// More particles than the vertex array can hold in quads could never be drawn.
inline constexpr int kMaxParticlesPerBurst = kVertexCapacity / 4;

enum BurstKind : std::int32_t { kSprayBurst = 0, kStreakBurst = 1 };

struct ParticleLayer {
    std::string spriteName;
    math::Vec3 velocityBase{}, velocityRandom{}, spawnBox{};
    std::int32_t particleCount = 0;
    math::Vec3 sizeBase{}, sizeRandom{}, sizeDecay{};
    float gravity = 0.0f;
    std::uint8_t radialFromCentre = 0;
    std::int32_t blendSource = 0, blendDest = 0;
    float alphaBase = 0.0f, alphaPeak = 0.0f, fadeSpeed = 0.0f, alphaRandom = 0.0f;
    std::uint8_t randomTail = 0, randomDirection = 0;
    float towardCamera = 0.0f;
    std::int32_t kind = kSprayBurst;
    std::uint32_t texture = 0;
};

struct ParticleEffect {
    int layerCount = 0;
    std::array<ParticleLayer, kMaxLayers> layers;
};

struct Particle {
    math::Vec3 position{};
    float size = 0.0f;
    float width = 0.0f;
    float tail = 0.0f;
    math::Vec3 velocity{};
    math::Vec3 axis{};
    math::Vec3 decay{};
    float fadeSpeed = 0.0f;
    float alphaPeak = 0.0f;
    std::int32_t fadeDirection = 1;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float gravity = 0.0f;
    std::uint8_t alive = 0;
};

struct ParticleSystem;

// One spawned layer. Spray bursts face the camera; streak bursts stretch along their axis.
struct ParticleBurst {
    std::int32_t kind = kSprayBurst;
    std::vector<Particle> particles;
    std::int32_t particleCount = 0;
    std::int32_t aliveCount = 0;
    math::Vec3 origin{};
    math::Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t blendSource = 0, blendDest = 0;
    std::int32_t firstVertex = 0, vertexCount = 0;
    std::uint32_t texture = 0;

    void init(const ParticleEffect& effect, int layerIndex, const math::Vec3& cameraPosition);
    void update(ParticleSystem& system);
};

struct ParticleBatch {
    std::vector<ParticleBurst> bursts;
    std::uint32_t texture = 0;
    std::int32_t burstCount = 0;
    std::int32_t vertexCount = 0;
};

struct ParticleVertex {
    float position[3];
    float colour[4];
    float texCoord[2];
};
static_assert(sizeof(ParticleVertex) == 36);

// Arrays of ended bursts kept for the bursts that follow, so that a steady run allocates no
// particle storage: at most this many, and the list itself is reserved once.
inline constexpr std::size_t kMaxSpareParticleArrays = 4096;
// Spare arrays prepared per layer when an effect loads, holding at most kSpareParticlesPerLayer
// particles in all.
inline constexpr std::size_t kSpareArraysPerLayer = 256;
inline constexpr std::size_t kSpareParticlesPerLayer = 4096;
// Bursts a batch has room for before its list grows.
inline constexpr std::size_t kBurstsPerBatch = 256;

struct ParticleSystem {
    std::vector<ParticleBatch> batches;
    // Burst lists made for the batches of the sprites the loaded effects use, taken by each
    // batch as its first burst comes (batches keep the order of their first bursts).
    std::vector<std::vector<ParticleBurst>> spareBurstLists;
    std::vector<std::uint32_t> preparedTextures;
    std::vector<SpriteReach> spriteReaches;  // one per prepared sprite texture, measured as it loads
    std::vector<std::vector<Particle>> spareArrays;
    std::map<std::string, ParticleEffect, std::less<>> effects;
    std::vector<ParticleVertex> vertices;
    std::int32_t vertexCount = 0;
    float accumulator = 0.0f;
    float particleStep = 0.0f;
    math::Vec3 billboardRight{1.0f, 0.0f, 0.0f};
    math::Vec3 billboardUp{0.0f, 0.0f, 1.0f};
    math::Vec3 viewNormal{0.0f, 1.0f, 0.0f};
    math::Vec3 cameraPosition{};  // the current camera, taken when an emitter spawns

    ParticleSystem();
    // Writes one quad if the array has room; false when it is full. texScale: its texture
    // coordinates shrunk about the sprite's centre by that factor (the corners were shrunk alike).
    bool writeQuad(const math::Vec3 corners[4], float alpha, float texScale = 1.0f);
};

extern ParticleSystem gParticles;

// The shared generator reduced to 0 ... |trunc(x)| - 1; 0 when x truncates to 0 or is NaN; values past the
// int range count as the largest int.
int randi(float x);

// Parses an effect file; a malformed file gives false with a reason, and no layers. A layer
// asking for more particles than a burst can draw is clamped, with a line in note when given.
bool parseEffect(std::span<const std::uint8_t> bytes, ParticleEffect& effect, std::string& error,
                 std::string* note = nullptr);

// The cached effect of this name, read from "Particles/" + name + ".bin" on first use.
const ParticleEffect& loadEffect(ParticleSystem& system, std::string_view name);

// Loads, while the scene loads, every effect its emitters name (the scene's own dummies and
// the dummies of its placed models), with their sprites: no frame then reads a particle file.
void loadSceneEffects(ParticleSystem& system, const scene::Scene& scene);

// One burst per layer at the emitter, when the tick schedule and the vertex budget allow.
void spawnEffect(ParticleSystem& system, std::string_view effectName, const math::Vec3& position,
                 const math::Quat& rotation);
void spawnBurstsOf(ParticleSystem& system, const ParticleEffect& effect, const math::Vec3& position,
                   const math::Quat& rotation);

// Runs a tick when the schedule says so (fixed 1.5-step ticks at high frame rates).
void updateParticles(ParticleSystem& system, float frameStep);

// Draws every batch from the shared array; captures the view axes for the next tick.
void drawParticles(ParticleSystem& system);

}  // namespace velmora::effects
