// How velmora-tool import ends when it cannot finish. A signal: its temporary folder goes with
// it and the earlier OUTDIR stays as it was; the next import sweeps what a killed one left, and
// nothing else. A write that fails: the file and the system's reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/importer/tests/gltf_fixture.h"
#include "testing/child_process.h"
#include "testing/programs.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The import's temporary folders beside dir/out.
std::vector<fs::path> tempFolders(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".out.import-", 0) == 0)
            found.push_back(e.path());
    return found;
}

class ImportEndTest : public ::testing::Test {
protected:
    fs::path dir;
    std::string tool;

    void SetUp() override
    {
        tool = velmora::test::toolProgram();
        if (tool.empty())
            GTEST_SKIP() << "velmora-tool is not built in this configuration";
        std::string pattern = (fs::temp_directory_path() / "velmora-import-signal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts velmora-tool import ARGS in a process group of its own; output in dir. With a file
    // size limit, writes past it fail (EFBIG) instead of raising SIGXFSZ.
    pid_t start(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        velmora::test::ChildLaunch launch;
        launch.argv = {tool, "import"};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.output = (dir / "stdout.txt").string();
        launch.errors = (dir / "stderr.txt").string();
        launch.ownProcessGroup = true;
        if (fileSizeLimit != RLIM_INFINITY)
            launch.fileSizeLimit = fileSizeLimit;
        return velmora::test::startChild(launch);
    }

    static int wait(pid_t pid) { return velmora::test::waitChild(pid); }
};

TEST_F(ImportEndTest, ASignalMidImportRemovesItsTemporaryFolderAndKeepsTheEarlierOne)
{
    const fs::path scene = velmora::authoring::test::writeTwoRoomHouse(dir / "src");
    const fs::path out = dir / "out";
    ASSERT_EQ(wait(start({scene.string(), out.string(), "--draft"})), 0) << readText(dir / "stderr.txt");
    std::string earlier = readText(out / "Models" / "test.bss");
    ASSERT_FALSE(earlier.empty());

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The import is held still (with every process it has) the moment its temporary folder
        // shows, then signalled the way a terminal or a session signals it.
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            const pid_t pid = start({scene.string(), out.string()});
            while (!velmora::test::pollChild(pid)) {
                if (!tempFolders(dir).empty()) {
                    ::kill(-pid, SIGSTOP);
                    caught = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (!caught) {
                // It ran to its end before it could be held: its output is the earlier one now.
                earlier = readText(out / "Models" / "test.bss");
                continue;
            }
            ::kill(pid, signal);
            ::kill(-pid, SIGCONT);
            const int status = wait(pid);
            if (status == 0) {
                // Held after its swap (the temporary folder then holds the earlier import): the
                // import is complete and kept.
                earlier = readText(out / "Models" / "test.bss");
                caught = false;
                continue;
            }
            EXPECT_EQ(status, 128 + signal) << readText(dir / "stderr.txt");
        }
        ASSERT_TRUE(caught) << "the import never got as far as its temporary folder";
        EXPECT_TRUE(tempFolders(dir).empty()) << tempFolders(dir).front();
        EXPECT_EQ(readText(out / "Models" / "test.bss"), earlier) << "the earlier import changed";
        EXPECT_TRUE(fs::exists(out / "velmora-interior.txt"));
    }
}

TEST_F(ImportEndTest, TheNextImportSweepsWhatAKilledOneLeftAndNothingElse)
{
    const fs::path scene = velmora::authoring::test::writeTwoRoomHouse(dir / "src");
    // One a killed import left, one a live import holds, and a link planted under the pattern.
    fs::create_directories(dir / ".out.import-Stale1" / ".lightmap-cache");
    std::ofstream(dir / ".out.import-Stale1" / ".lightmap-cache" / "lm.bin") << "x";
    fs::create_directories(dir / ".out.import-Live01");
    const int live = ::open((dir / ".out.import-Live01").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(dir / "victim");
    std::ofstream(dir / "victim" / "keep") << "keep";
    fs::create_directory_symlink(dir / "victim", dir / ".out.import-Link01");
    fs::create_directories(dir / ".other.import-Other1");

    ASSERT_EQ(wait(start({scene.string(), (dir / "out").string(), "--draft"})), 0) << readText(dir / "stderr.txt");
    EXPECT_FALSE(fs::exists(dir / ".out.import-Stale1"));
    EXPECT_TRUE(fs::exists(dir / ".out.import-Live01")) << "a live import's folder was swept";
    EXPECT_TRUE(fs::is_symlink(dir / ".out.import-Link01"));
    EXPECT_TRUE(fs::exists(dir / "victim" / "keep"));
    EXPECT_TRUE(fs::exists(dir / ".other.import-Other1")) << "another OUTDIR's folder was swept";
    ::close(live);
}

TEST_F(ImportEndTest, AWriteThatFailsNamesTheFileAndTheReason)
{
    const fs::path scene = velmora::authoring::test::writeTwoRoomHouse(dir / "src");
    EXPECT_EQ(wait(start({scene.string(), (dir / "out").string(), "--draft"}, 8192)), 1);
    const std::string errors = readText(dir / "stderr.txt");
    EXPECT_NE(errors.find("velmora-tool: cannot write "), std::string::npos) << errors;
    EXPECT_NE(errors.find(": File too large\n"), std::string::npos) << errors;
    EXPECT_TRUE(tempFolders(dir).empty()) << "the failed import left its temporary folder";
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
