// Particle effects of the interior: fire, sparks, candle flames, steam, lamp glow, dust motes.
#pragma once

#include <string>
#include <vector>

#include "effects/particle_system.h"

namespace velmora::authoring {

struct NamedEffect {
    std::string name;  // file "Particles/" + name + ".bin", emitters "emit " + name
    effects::ParticleEffect effect;
};

std::vector<NamedEffect> buildParticleEffects();

}  // namespace velmora::authoring
