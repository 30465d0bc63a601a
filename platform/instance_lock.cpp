// Per-user locks as advisory file locks under $XDG_RUNTIME_DIR: the kernel releases them when the
// process ends, however it ends, so a crash never leaves a stale lock behind.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora::platform {

bool takeInstanceLock(const std::string& name)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || *runtimeDir != '/')
        return true;
    const std::string path = std::string(runtimeDir) + "/" + name;
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(fd);
    return false;
}

}  // namespace velmora::platform
