// The test programs' child processes: status and signal, the environment the child sees, output
// to files and captured (both streams at once, more than a pipe holds), the time limits, and
// private X servers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/child_process.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// The script runs under /bin/sh -c, so one string can hold several commands, redirections and
// signal traps. The other launch settings stay empty until a test fills them in.
ChildLaunch shell(const std::string& script) { return {{"/bin/sh", "-c", script}, {}, {}, {}}; }

TEST(ChildProcess, StatusIsTheExitCodeOr128PlusTheSignal)
{
    EXPECT_EQ(runChild(shell("exit 0")), 0);
    EXPECT_EQ(runChild(shell("exit 3")), 3);
    // In the script $$ is the shell's own process id, so the shell ends itself with SIGTERM,
    // signal 15, and the expected status is 143.
    EXPECT_EQ(runChild(shell("kill -TERM $$")), 128 + 15);
    EXPECT_EQ(runChild({{"/no/such/program"}, {}, {}, {}}), 127);
    EXPECT_EQ(runChild({{"true"}, {}, {}, {}}), 0) << "a bare name is looked up on PATH";
}

TEST(ChildProcess, EnvironmentChangesApplyInOrderToTheChildOnly)
{
    ::setenv("VELMORA_CHILD_KEPT", "kept", 1);
    ::setenv("VELMORA_CHILD_GONE", "gone", 1);
    // The form ${NAME-unset} prints "unset" only when the variable is missing, not when it is
    // merely empty, so the middle field proves a real removal.
    ChildLaunch launch = shell("printf '%s|%s|%s' \"$VELMORA_CHILD_KEPT\" \"${VELMORA_CHILD_GONE-unset}\" \"$VELMORA_CHILD_NEW\"");
    // An entry without "=" removes the variable. The same name given twice shows that the later
    // entry wins.
    launch.environment = {"VELMORA_CHILD_GONE", "VELMORA_CHILD_NEW=first", "VELMORA_CHILD_NEW=second"};
    const ChildOutput run = runChildCaptured(launch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kept|unset|second");
    // The parent's own environment must be untouched: the removed variable is still here and the
    // new one never appears.
    EXPECT_STREQ(::getenv("VELMORA_CHILD_GONE"), "gone");
    EXPECT_EQ(::getenv("VELMORA_CHILD_NEW"), nullptr);
}

TEST(ChildProcess, OutputGoesToFilesOrIsCapturedWhole)
{
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velmora-child-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ChildLaunch launch = shell("echo out; echo err >&2");
    launch.output = (dir / "out.txt").string();
    launch.errors = (dir / "err.txt").string();
    EXPECT_EQ(runChild(launch), 0);
    auto read = [](const std::filesystem::path& p) {
        std::stringstream text;
        text << std::ifstream(p).rdbuf();
        return text.str();
    };
    EXPECT_EQ(read(dir / "out.txt"), "out\n");
    EXPECT_EQ(read(dir / "err.txt"), "err\n");
    // With append set, a second run adds to the file, so "out" appears twice; the first run's text
    // would be lost otherwise.
    launch.append = true;
    EXPECT_EQ(runChild(launch), 0);
    EXPECT_EQ(read(dir / "out.txt"), "out\nout\n");
    launch.errors = launch.output;  // one file for both, in the order they were written
    EXPECT_EQ(runChild(launch), 0);
    EXPECT_EQ(read(dir / "out.txt"), "out\nout\nout\nerr\n");
    // An output file that cannot be opened gives 126, which a caller can tell from 127, the status
    // for a program that was not found.
    launch.errors = (dir / "no/such/folder/err.txt").string();
    EXPECT_EQ(runChild(launch), 126);
    std::filesystem::remove_all(dir);

    // 200 kB on standard error before anything on standard output: a reader that drained one
    // pipe first would wait for ever.
    const ChildOutput run = runChildCaptured(shell("head -c 200000 /dev/zero | tr '\\0' e >&2; printf done"));
    // The status is that of the last command, printf, which is reached only once the whole error
    // text has been written.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.size(), 200000u);
    EXPECT_EQ(run.out, "done");
}

TEST(ChildProcess, WorkingFolderInputGroupAndFileSizeLimit)
{
    // The temporary folder may be reached through a symbolic link. The canonical path is taken so
    // that it matches what pwd prints in the child.
    const std::filesystem::path dir = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                                      ("velmora-child-setup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.txt") << "typed";
    // Each command shows one setting: pwd the folder, cat the input, and head the size limit. The
    // limit cuts the 5000 bytes to 1000, and the shell carries on to count them. The input has no
    // newline, hence "typed1000".
    ChildLaunch launch = shell("pwd; cat; head -c 5000 /dev/zero > big; wc -c < big");
    launch.workingDir = dir.string();
    launch.input = (dir / "in.txt").string();
    launch.fileSizeLimit = 1000;
    EXPECT_EQ(runChildCaptured(launch).out, dir.string() + "\ntyped1000\n");

    ChildLaunch grouped = shell("exec sleep 30");
    grouped.ownProcessGroup = true;
    const pid_t pid = startChild(grouped);
    std::this_thread::sleep_for(50ms);
    // A process that leads its own group has a group id equal to its process id; without the
    // setting it would share the test's group.
    EXPECT_EQ(::getpgid(pid), pid);
    killChild(pid);
    std::filesystem::remove_all(dir);
}

TEST(ChildProcess, XServerNamesTheDisplayItTook)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb not installed";
    // Both servers are up at the same time, so the second has to find a display the first has not
    // taken.
    XServer first, second;
    ASSERT_TRUE(first.startXvfb("64x64x24"));
    ASSERT_TRUE(second.startXvfb("64x64x24"));
    EXPECT_EQ(first.display.rfind(':', 0), 0u) << first.display;
    EXPECT_NE(first.display, second.display) << "each server has a display of its own";
    // Copied before the stop, because the last check needs the process id of a server that is
    // already gone.
    const pid_t pid = first.pid;
    first.stop();
    EXPECT_TRUE(first.display.empty());
    EXPECT_EQ(pollChild(pid), -1) << "the server was waited for";
}

TEST(ChildProcess, RunsAsAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a child as another user";
    ChildLaunch launch = shell("id -u; id -g");
    launch.user = 65534;
    launch.group = 65534;
    EXPECT_EQ(runChildCaptured(launch).out, "65534\n65534\n");
}

TEST(ChildProcess, TimeLimitsStopARunningChild)
{
    // With exec, sleep replaces the shell and keeps its process id, so signals reach sleep itself
    // and no grandchild is left behind.
    const pid_t sleeper = startChild(shell("exec sleep 30"));
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(pollChild(sleeper));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(waitChildFor(sleeper, 100ms), std::nullopt) << "still running";
    // The bound is loose on purpose for slow machines; it only has to tell a 100 ms limit from the
    // child's full 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(pollChild(sleeper)) << "left running";
    killChild(sleeper);
    EXPECT_EQ(pollChild(sleeper), -1) << "already waited for";

    const pid_t polite = startChild(shell("exec sleep 30"));
    // sleep does not catch SIGTERM, so it ends well within the limit and reports 143.
    EXPECT_EQ(stopChild(polite, 5s), 128 + 15);
    const pid_t stubborn = startChild(shell("trap '' TERM; exec sleep 30"));
    // Without the pause the signal could arrive before the trap is set, and the child would end
    // like the polite one.
    std::this_thread::sleep_for(100ms);  // the shell ignores the signal, and so does what it runs
    EXPECT_EQ(stopChild(stubborn, 200ms), std::nullopt);
}

}  // namespace
}  // namespace velmora::test
