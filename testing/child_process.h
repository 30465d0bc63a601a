// Child processes for tests that run a real program (the saver, velmora-tool, Xvfb, a tool on
// PATH): start it with its own environment and output files, wait for it with or without a
// time limit, stop it as a user would, or run it and capture what it printed; and private X
// servers.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// Every field after `errors` has an initialiser, so that a launch may list only its first fields.
struct ChildLaunch {
    // argv[0] is the program; a name without a slash is looked up on the test's own PATH.
    std::vector<std::string> argv;
    // Changes to the test's own environment, in order: "NAME=VALUE" sets, "NAME" removes.
    std::vector<std::string> environment;
    // Files the child's standard output and error go to ("/dev/null" to drop them); empty: the
    // test's own. One file named for both takes both, shared as 2>&1 shares it.
    std::string output, errors;
    bool append = false;  // add to the files instead of starting them afresh
    // Run as this user and group (the test runs as root); 0: as the test. The output files are
    // opened before the switch. A child that cannot switch exits 125.
    uid_t user = 0;
    gid_t group = 0;
    std::optional<cpu_set_t> cpus{};  // the child is held to these cores
    std::string input{};              // file the child reads as standard input; empty: the test's own
    std::string workingDir{};         // empty: the test's own
    // A process group of its own, so that kill(-pid, ...) reaches the child and all it starts.
    bool ownProcessGroup = false;
    // Largest file the child may write; writes past it fail with EFBIG (SIGXFSZ is ignored).
    std::optional<rlim_t> fileSizeLimit{};
};

// Starts the child; -1 when it could not be forked. A program that cannot be started exits 127,
// an output file that cannot be opened 126.
pid_t startChild(const ChildLaunch& launch);

// Waits for the child: its exit status, or 128 + the signal that ended it. With `usage`, what
// the child used (peak memory in usage->ru_maxrss).
int waitChild(pid_t pid, rusage* usage = nullptr);

// The status when the child has ended (-1 when there is no such child), without waiting.
std::optional<int> pollChild(pid_t pid);

// Waits at most `timeout`: the status, or nullopt while the child still runs.
std::optional<int> waitChildFor(pid_t pid, std::chrono::milliseconds timeout);

// Kills the child (SIGKILL) and waits for it.
void killChild(pid_t pid);

// Ends the child as a user would: SIGTERM, then at most `grace` to end; a child still running
// then is killed and nullopt returned.
std::optional<int> stopChild(pid_t pid, std::chrono::milliseconds grace);

// Starts the child and waits for it.
int runChild(const ChildLaunch& launch);

// Runs the child with its standard output and error captured (launch.output and launch.errors are
// not used).
struct ChildOutput {
    int status = -1;
    std::string out, err;
};
ChildOutput runChildCaptured(const ChildLaunch& launch);

// A private X server (Xvfb, or Xephyr nested in another) on a display number it picks itself, so
// that parallel tests never share one; ended when the object goes. display is empty when it did
// not start.
struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N"

    // argv: the server and its options; -displayfd is added. environment as in ChildLaunch.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    // Xvfb with one screen "WIDTHxHEIGHTxDEPTH" and further options (e.g. "-noreset").
    bool startXvfb(const std::string& screen, const std::vector<std::string>& extra = {});
    void stop();
    ~XServer() { stop(); }
};

}  // namespace velmora::test
