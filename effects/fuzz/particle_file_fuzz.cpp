// Any bytes as a particle effect file: a clear error or an effect, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effects/particle_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::effects::ParticleEffect effect;
    std::string error;
    velmora::effects::parseEffect({data, size}, effect, error);
    return 0;
}
