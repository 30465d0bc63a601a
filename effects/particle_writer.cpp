#include "effects/particle_writer.h"

#include <cstring>

namespace velmora::effects {
namespace {

template <typename T>
void put(std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void putVec(std::vector<std::uint8_t>& out, const math::Vec3& v)
{
    put(out, v.x);
    put(out, v.y);
    put(out, v.z);
}

}  // namespace

std::vector<std::uint8_t> writeParticleEffect(const ParticleEffect& effect)
{
    std::vector<std::uint8_t> out;
    put<std::int32_t>(out, effect.layerCount);
    for (int i = 0; i < effect.layerCount && i < kMaxLayers; ++i) {
        const ParticleLayer& layer = effect.layers[i];
        put<std::int32_t>(out, static_cast<std::int32_t>(layer.spriteName.size()));
        out.insert(out.end(), layer.spriteName.begin(), layer.spriteName.end());
        putVec(out, layer.velocityBase);
        putVec(out, layer.velocityRandom);
        putVec(out, layer.spawnBox);
        put(out, layer.particleCount);
        putVec(out, layer.sizeBase);
        putVec(out, layer.sizeRandom);
        putVec(out, layer.sizeDecay);
        put(out, layer.fadeSpeed);
        put(out, layer.gravity);
        put(out, layer.radialFromCentre);
        put(out, layer.blendSource);
        put(out, layer.blendDest);
        put(out, layer.alphaBase);
        put(out, layer.alphaPeak);
        put(out, layer.fadeSpeed);
        put(out, layer.alphaRandom);
        put(out, layer.randomTail);
        put(out, layer.randomDirection);
        put(out, layer.towardCamera);
        put(out, layer.kind);
    }
    return out;
}

}  // namespace velmora::effects
