// Modules by absolute path: the executable's folder, then the module folder installed beside it.
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace velmora::platform {

// Resolves the running executable through /proc/self/exe, tries the file beside it and then the
// one under VELMORA_MODULE_DIR_FROM_BIN, and returns the entry from the first that exists. A file
// that exists but does not load or lacks the entry ends the search, with the reason in why.
void* findModuleEntry(const std::string& fileName, const char* entry, std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) {
        why = "the program's own path cannot be read";
        return nullptr;
    }
    const fs::path folder = exe.parent_path();
    why.clear();
    for (const fs::path& path : {folder / fileName, folder / VELMORA_MODULE_DIR_FROM_BIN / fileName}) {
        if (!fs::exists(path, error))
            continue;
        // RTLD_NOW makes unresolved symbols fail here, not at a later call. The handle is never
        // closed, so the returned pointer stays valid.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* message = dlerror();
            why = message ? message : path.string() + " cannot be loaded";
            return nullptr;
        }
        if (void* function = dlsym(module, entry))
            return function;
        why = path.string() + " has no " + entry;
        return nullptr;
    }
    why = fileName + " is neither in " + folder.string() + " nor in " + (folder / VELMORA_MODULE_DIR_FROM_BIN).string();
    return nullptr;
}

}  // namespace velmora::platform
