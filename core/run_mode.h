// The process-wide run mode that every loop polls.
#pragma once

#include <cstdint>

namespace velmora::core {

enum class RunMode : std::int32_t { None = 0, Preview = 2, Run = 3, Configure = 4, Quit = 5 };

extern RunMode gRunMode;

}  // namespace velmora::core
