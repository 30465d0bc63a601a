// Whole-file replacement through an exclusively created temporary file in the same folder.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace velmora::platform {

namespace {

// Loops because write may accept only part of the buffer. On false, errno still holds the cause
// for reason(). Empty input succeeds without a write, leaving an empty file.
bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads errno, so it must run before any other call can change it.
std::string reason(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::string replaceTemporaryPrefix(const std::string& fileName)
{
    return "." + fileName + ".";
}

bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                 FileReplace how)
{
    const std::size_t slash = path.rfind('/');
    // "x.conf" gives ".", "/x.conf" gives "/", and "/a/x.conf" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Keeping the target's folder puts both names on one filesystem, which rename needs.
    const std::string prefix = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) +
                               replaceTemporaryPrefix(name);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string temp;
    int fd = -1;
    // Only a name that already exists is worth another try; other errors end the attempt at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix;
        for (int i = 0; i < 6; ++i)
            temp += kLetters[random() % (sizeof kLetters - 1)];
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.mode);
        if (fd < 0 && errno != EEXIST) {
            error = reason("cannot create a temporary file in " + folder);
            return false;
        }
    }
    if (fd < 0) {
        error = reason("cannot create a temporary file in " + folder);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    bool ok = writeAll(fd, bytes) && (!how.durable || fsync(fd) == 0);
    if (!ok)
        error = reason("cannot write " + temp);
    // Closing can report a late write error, so it counts as failure too. An earlier error keeps
    // its own message.
    if (close(fd) != 0 && ok) {
        error = reason("cannot write " + temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        error = reason("cannot replace " + path);
        ok = false;
    }
    if (!ok) {
        // unlink may overwrite errno, so the caller gets back the value from before the cleanup.
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    if (how.durable) {
        // Make the rename itself durable.
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A rename is recorded in the folder, which needs its own fsync. The target is already
        // replaced by now, so a failure here does not change the result.
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return true;
}

}  // namespace velmora::platform
