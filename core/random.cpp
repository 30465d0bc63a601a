// The shared generator's state and step.
#include "core/random.h"

namespace velmora::core {

RandomSource gRandom;

void seedRandom(std::uint32_t clockSeed)
{
    gRandom.state = gRandom.fixedSeed ? *gRandom.fixedSeed : clockSeed;
}

int nextRandom()
{
    gRandom.state = gRandom.state * 214013u + 2531011u;
    return static_cast<int>((gRandom.state >> 16) & 0x7fffu);
}

}  // namespace velmora::core
