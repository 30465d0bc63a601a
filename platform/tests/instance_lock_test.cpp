// The per-user lock without a runtime folder: a file of the user's own in the temporary folder,
// never a planted link or another user's file.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using velmora::platform::instanceLockPath;
using velmora::platform::takeInstanceLock;

namespace {

TEST(InstanceLock, WithoutARuntimeFolderOneFilePerUserInTheTemporaryFolder)
{
    std::string pattern = (fs::temp_directory_path() / "velmora-lock-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string uid = std::to_string(::geteuid());

    // The first taker holds it; a second (another run) finds it taken.
    ASSERT_EQ(instanceLockPath("a.lock"), (dir / ("a.lock." + uid)).string());
    EXPECT_TRUE(takeInstanceLock("a.lock"));
    struct stat info {};
    ASSERT_EQ(::lstat((dir / ("a.lock." + uid)).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(takeInstanceLock("a.lock"));

    // A link planted at the name is not followed: nothing is made at its target.
    fs::create_symlink(dir / "target", dir / ("b.lock." + uid));
    EXPECT_TRUE(takeInstanceLock("b.lock"));
    EXPECT_FALSE(fs::exists(dir / "target"));

    // A file another user made, and holds, does not silence this user's music.
    if (::geteuid() == 0) {
        const fs::path planted = dir / ("c.lock." + uid);
        const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        ASSERT_EQ(::fchmod(fd, 0666), 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_TRUE(takeInstanceLock("c.lock"));
        ::close(fd);
    }
    fs::remove_all(dir);
}

}  // namespace
