// Per-user locks as advisory file locks: the kernel releases them when the process ends, however
// it ends, so a crash never leaves a stale lock behind.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmora::platform {

namespace {

// Opens the lock file at path for this user, or -1. In a folder that other users can write to
// (the shared temporary folder) the file is created exclusively, a link is never followed, and
// a file that another user made (planted to hold the lock for ever) is refused.
int openLockFile(const std::string& path, bool sharedFolder)
{
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = open(path.c_str(), flags);
    if (fd < 0 || !sharedFolder)
        return fd;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string instanceLockPath(const std::string& name)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && *runtimeDir == '/')
        return std::string(runtimeDir) + "/" + name;
    // Root shells, su sessions and some daemons have no runtime folder: one lock per user in
    // the shared temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    return folder + "/" + name + "." + std::to_string(geteuid());
}

bool takeInstanceLock(const std::string& name)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const bool sharedFolder = !runtimeDir || *runtimeDir != '/';
    // The descriptor stays open (and the lock held) until the process ends.
    const int fd = openLockFile(instanceLockPath(name), sharedFolder);
    if (fd < 0)
        return true;  // no lock to be had: nothing shows that another run holds it
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(fd);
    return false;
}

}  // namespace velmora::platform
