// Installed interiors: where they live and which there are.
#include "core/interiors.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velmora::core {

namespace fs = std::filesystem;

std::string interiorsDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // A relative XDG_DATA_HOME is ignored, as if it were unset.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            // Without HOME the user database supplies the home directory. An empty result then
            // tells callers there is no place to look.
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !home[0])
            return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "velmora" / "interiors").string();
}

bool validInteriorName(std::string_view name)
{
    // Barring a leading dot rules out "." and "..", and the character set below has no slash, so a
    // valid name is a single folder directly under interiorsDir.
    if (name.empty() || name.size() > 64 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Builds the path without checking that the folder exists; callers test that themselves.
std::string interiorDir(std::string_view name)
{
    const std::string dir = interiorsDir();
    if (dir.empty() || !validInteriorName(name))
        return {};
    return (fs::path(dir) / std::string(name)).string();
}

std::vector<std::string> installedInteriors()
{
    std::vector<std::string> names;
    const std::string dir = interiorsDir();
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec))
        return names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // A folder counts as installed only when it holds this scene file.
        if (validInteriorName(name) && fs::is_regular_file(e.path() / "Models" / "test.bss", ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint32_t interiorKey(std::string_view name)
{
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // 0 is kept to mean no interior, so a hash of 0 becomes 1.
    return h == 0 ? 1 : h;
}

// The hash cannot be turned back, so each installed name is hashed and compared. Should two share
// a key, the first in sorted order wins; a removed interior gives an empty name.
std::string interiorForKey(std::uint32_t key)
{
    if (key == 0)
        return {};
    for (const std::string& name : installedInteriors())
        if (interiorKey(name) == key)
            return name;
    return {};
}

}  // namespace velmora::core
