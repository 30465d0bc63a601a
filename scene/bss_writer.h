// Writes .BSS scene files from records (tests, the authoring wing).
#pragma once

#include <cstdint>
#include <vector>

#include "scene/bss_format.h"

namespace velmora::scene {

// The exact bytes of the file. Counts come from the vectors' sizes (a camera's key count from
// its positions; a dummy's from its positions).
std::vector<std::uint8_t> writeBss(const BssFile& file);

}  // namespace velmora::scene
