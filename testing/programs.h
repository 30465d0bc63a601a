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

// The baked demo media (VELMORA_BAKED_DIR) as a content folder at `folder`, its files linked where
// the file system allows (a test then replaces the ones it damages, never writing through a
// link). False when there are no baked media to take.
inline bool makeDemoContent(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const char* baked = std::getenv("VELMORA_BAKED_DIR");
    if (!baked || !fs::is_directory(fs::path(baked) / "Models"))
        return false;
    fs::create_directories(folder);
    for (const char* part : {"Models", "Textures", "Sprites", "Particles", "Music"}) {
        std::error_code ec;
        fs::copy(fs::path(baked) / part, folder / part, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        if (ec)
            fs::copy(fs::path(baked) / part, folder / part, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return true;
}
inline std::string toolProgram() { return builtProgram("VELMORA_TOOL", "velmora-tool"); }

}  // namespace velmora::test
