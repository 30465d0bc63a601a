// The run's one pseudo-random generator: the camera order and the particles draw from it. A linear
// congruential generator with the classic 15-bit output, so every seed gives the same tour on
// every machine.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora::core {

inline constexpr int kRandomMax = 32767;

struct RandomSource {
    std::uint32_t state = 1;
    std::optional<std::uint32_t> fixedSeed;  // --seed: every seeding takes it, so runs repeat
};

extern RandomSource gRandom;

// Seeds the generator with fixedSeed when set, otherwise with clockSeed (the caller's clock).
void seedRandom(std::uint32_t clockSeed);

// Next value in 0 ... kRandomMax.
int nextRandom();

}  // namespace velmora::core
