// Writes .BSM static mesh files from records (tests, the authoring wing).
#pragma once

#include <cstdint>
#include <vector>

#include "scene/bsm_format.h"

namespace velmora::scene {

// The exact bytes of the file. Counts come from the vectors' sizes.
std::vector<std::uint8_t> writeBsm(const BsmFile& file);

}  // namespace velmora::scene
