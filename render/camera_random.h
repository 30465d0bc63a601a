// The pseudo-random generator that decides the order of the camera tour.
// Seeded from the millisecond clock, or from --seed so that runs repeat exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::render {

constexpr int kCameraRandomMax = 32767;

// Seeds the generator with a fixed value.
void seedCameraRandom(std::uint32_t seed);

// Seeds with --seed when given, otherwise with the current millisecond clock.
void reseedCameraRandom();

// Next value in 0 ... kCameraRandomMax.
int cameraRandom();

// Takes one camera index out of the bag: entry 0 when one entry is left, else
// entry rand() mod (m - 1), so the last entry is never picked while others remain.
// The order of the rest is kept; an index outside 0 ... cameraCount - 1 becomes 0.
// An empty bag gives 0.
std::int32_t pickFromCameraBag(std::vector<std::int32_t>& bag, std::size_t cameraCount);

}  // namespace velmora::render
