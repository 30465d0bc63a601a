// Where tests find the built programs: the variable CTest sets (VELMORA_EXE for the saver,
// VELMORA_TOOL for velmora-tool), else the program at the top of the build tree, one folder
// above the test's own, for a test run by hand. Empty when neither exists (the sanitizer build
// makes no programs): the test then skips.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::test {

inline std::string builtProgram(const char* variable, const char* name)
{
    namespace fs = std::filesystem;
    if (const char* path = std::getenv(variable); path && *path && fs::exists(path))
        return path;
    std::error_code error;
    const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / name;
    return !error && fs::exists(beside) ? beside.string() : std::string();
}

inline std::string saverProgram() { return builtProgram("VELMORA_EXE", "velmora"); }
inline std::string toolProgram() { return builtProgram("VELMORA_TOOL", "velmora-tool"); }

}  // namespace velmora::test
