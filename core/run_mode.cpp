/*
 * Holds the run mode shared by the process, initially None.
 */
#include "core/run_mode.h"

namespace velmora::core {

RunMode gRunMode = RunMode::None;

}  // namespace velmora::core
