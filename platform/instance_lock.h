// A lock that one process of the user holds at a time (a file under $XDG_RUNTIME_DIR, or one per
// user in the temporary folder when there is none).
#pragma once

#include <string>

namespace velmora::platform {

// Where the lock named `name` is kept: $XDG_RUNTIME_DIR/NAME, or $TMPDIR (else /tmp)/NAME.UID.
std::string instanceLockPath(const std::string& name);

// Takes the lock named `name` for the rest of the process: true when this process holds it, or
// when no lock file can be had (one that another user made is never used); false while another
// process holds it.
bool takeInstanceLock(const std::string& name);

}  // namespace velmora::platform
