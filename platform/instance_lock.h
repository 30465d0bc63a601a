// A lock that one process of the user holds at a time (a file under $XDG_RUNTIME_DIR).
#pragma once

#include <string>

namespace velmora::platform {

// Takes the lock named `name` for the rest of the process: true when this process holds it, or
// when there is no $XDG_RUNTIME_DIR to keep a lock in; false while another process holds it.
bool takeInstanceLock(const std::string& name);

}  // namespace velmora::platform
