// Interiors of the user's own, installed by `velmora-tool import --install NAME` under
// ${XDG_DATA_HOME:-~/.local/share}/velmora/interiors/NAME and run with --interior NAME.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

// The file that marks a folder as written by `velmora-tool import`, so that a later import may
// replace it.
inline constexpr const char* kInteriorMarker = "velmora-interior.txt";

// The folder that holds the installed interiors; empty when neither XDG_DATA_HOME (absolute)
// nor a home folder is known.
std::string interiorsDir();

// A name that stays one folder inside interiorsDir(): 1 to 64 letters, digits, '_', '-' or '.',
// not beginning with '.'.
bool validInteriorName(std::string_view name);

// interiorsDir()/NAME, or empty for an invalid name or an unknown folder.
std::string interiorDir(std::string_view name);

// The installed interiors (folders holding Models/test.bss), sorted by name.
std::vector<std::string> installedInteriors();

// The settings keep the chosen interior as a 32-bit key of its name (never 0; 0 is the demo
// house). interiorForKey gives the installed interior with that key, or empty.
std::uint32_t interiorKey(std::string_view name);
std::string interiorForKey(std::uint32_t key);

}  // namespace velmora::core
