// Code loaded at run time: a module of this program's own, looked up beside the executable (the
// build tree) and then in its installed folder, never on a search path.
#pragma once

#include <string>

namespace velmora::platform {

// The function `entry` of the module file `fileName`, or null with the reason in why. The module
// stays loaded for the rest of the run.
void* findModuleEntry(const std::string& fileName, const char* entry, std::string& why);

}  // namespace velmora::platform
