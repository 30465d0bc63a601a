/*
 * Defines the shared run mode, which starts out as None.
 */
#include "app/run_mode.h"

namespace velmora::app {

RunMode gRunMode = RunMode::None;

}  // namespace velmora::app
