// The process-wide run mode.
#include "core/run_mode.h"

namespace velmora::core {

RunMode gRunMode = RunMode::None;

}  // namespace velmora::core
