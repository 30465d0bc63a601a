// Replacing a file whole, so that a crash never leaves it half written and nothing planted at
// a predictable temporary name is followed: the bytes go to a temporary file created
// exclusively (O_EXCL | O_NOFOLLOW, a random name) in the target's own folder, then the
// temporary file is renamed over the target.
#pragma once

#include <span>
#include <string>
#include <sys/types.h>

namespace velmora::platform {

struct FileReplace {
    mode_t mode = 0666;    // permissions of the new file, less the process umask
    bool durable = false;  // fsync the file and its folder, for what users keep
};

// Writes bytes over path; false with the reason in error. The temporary file is named
// "." + the target's name + "." + six random characters, and removed on failure.
bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                 FileReplace how = {});

// The temporary name pattern of replaceFile for a target name: the prefix before the six
// random characters.
std::string replaceTemporaryPrefix(const std::string& fileName);

}  // namespace velmora::platform
