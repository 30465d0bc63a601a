// Particle effect files (.bin) written field by field, as parseEffect reads them.
#include "effects/particle_writer.h"

#include "scene/byte_writer.h"

namespace velmora::effects {

// Flattens an effect into bytes with no tags or padding, so the order and width of these writes
// are the format and must match parseEffect.
std::vector<std::uint8_t> writeParticleEffect(const ParticleEffect& effect)
{
    scene::ByteWriter out;
    out.writeInt32(effect.layerCount);
    for (int i = 0; i < effect.layerCount && i < kMaxLayers; ++i) {
        const ParticleLayer& layer = effect.layers[i];
        out.writeString(layer.spriteName);
        out.writeVec3(layer.velocityBase);
        out.writeVec3(layer.velocityRandom);
        out.writeVec3(layer.spawnBox);
        out.writeInt32(layer.particleCount);
        out.writeVec3(layer.sizeBase);
        out.writeVec3(layer.sizeRandom);
        out.writeVec3(layer.sizeDecay);
        // Six 12-byte vectors and the 4-byte count put this at offset 76; the second write, after
        // alphaPeak, lands at 101.
        out.writeFloat(layer.fadeSpeed);
        out.writeFloat(layer.gravity);
        out.writeByte(layer.radialFromCentre);
        out.writeInt32(layer.blendSource);
        out.writeInt32(layer.blendDest);
        out.writeFloat(layer.alphaBase);
        out.writeFloat(layer.alphaPeak);
        out.writeFloat(layer.fadeSpeed);
        out.writeFloat(layer.alphaRandom);
        out.writeByte(layer.randomTail);
        out.writeByte(layer.randomDirection);
        out.writeFloat(layer.towardCamera);
        out.writeInt32(layer.kind);
    }
    // A member of a local is not moved implicitly, so without std::move the return would copy the
    // vector.
    return std::move(out.bytes);
}

}  // namespace velmora::effects
