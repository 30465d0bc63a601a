// Writer of particle effect files (.bin), the inverse of parseEffect.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/particle_system.h"

namespace velmora::effects {

// The file bytes of an effect: layer count, then per layer the sprite name and 119 bytes of
// parameters. The unused field at offset 76 repeats fadeSpeed, as the original files do.
std::vector<std::uint8_t> writeParticleEffect(const ParticleEffect& effect);

}  // namespace velmora::effects
