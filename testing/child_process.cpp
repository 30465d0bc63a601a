// Child processes for tests. Everything the child needs (its argument and environment arrays)
// is built before the fork, so that the child only opens its output files and calls exec.
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

// Starts, waits for and stops the programs that tests run. Launches all go through `spawn`, which
// prepares the arrays, forks, sets up the child step by step and calls exec. The caller gets only
// a pid, so a setup step that fails in the child shows up later as exit status 125, 126 or 127. A
// child must be waited for once; after that its pid no longer names it. `runChildCaptured` puts
// pipes in place of the output files, and `XServer` keeps a server's pid until `stop`.
extern char** environ;

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Folds a wait status into one number: exit code 3 gives 3, death by SIGKILL (9) gives 128 + 9 =
// 137.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The test's environment with the launch's changes applied.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // The "=" belongs to the comparison, so a change to "A" leaves "AB=1" alone. Old entries
        // go first, so a name set twice ends up once, with the last value.
        std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// Builds the null-terminated array exec expects. The pointers lead into `strings`, which must
// outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child: points fd at the file, or leaves it when path is empty.
bool redirect(const char* path, int fd, bool append)
{
    if (!*path)
        return true;
    // The descriptor opened here closes at exec, while the copy `dup2` makes on `fd` stays open
    // for the program.
    const int file = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    return file >= 0 && ::dup2(file, fd) == fd;
}

// Forks and execs; `inChild` runs in the child before its output files are opened.
template <typename InChild>
pid_t spawn(const ChildLaunch& launch, InChild inChild)
{
    if (launch.argv.empty())
        return -1;
    // These copies live in the parent's frame; the child sees them through its own copy of the
    // memory, so it need not allocate after the fork, which could hang if another thread held the
    // allocator's lock.
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> env = childEnvironment(launch.environment);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (launch.ownProcessGroup)
            ::setpgid(0, 0);
        if (launch.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same, so an unprivileged child cannot raise it again.
            // The ignored signal stays ignored across exec, so an oversized write returns an error
            // instead of ending the program.
            const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!launch.workingDir.empty() && ::chdir(launch.workingDir.c_str()) != 0)
            ::_exit(126);
        if (!launch.input.empty()) {
            const int file = ::open(launch.input.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0 || ::dup2(file, STDIN_FILENO) != STDIN_FILENO)
                ::_exit(126);
        }
        inChild();
        if (!redirect(launch.output.c_str(), STDOUT_FILENO, launch.append))
            ::_exit(126);
        // One file for both streams is shared, as 2>&1 shares it.
        if (!launch.errors.empty() && launch.errors == launch.output ? ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO
                                                               : !redirect(launch.errors.c_str(), STDERR_FILENO, launch.append))
            ::_exit(126);
        // The group goes first, because after giving up root the child may no longer change it.
        // With user 0 both calls are skipped, whatever the group says.
        if (launch.user && (::setgid(launch.group) != 0 || ::setuid(launch.user) != 0))
            ::_exit(125);
        if (launch.cpus)
            ::sched_setaffinity(0, sizeof *launch.cpus, &*launch.cpus);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Appends what the pipe holds; false at its end.
bool readSome(int fd, std::string& into)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    // A read error counts as the end too, so the caller closes the pipe in either case.
    return n > 0;
}

}  // namespace

pid_t startChild(const ChildLaunch& launch)
{
    return spawn(launch, [] {});
}

int waitChild(pid_t pid, rusage* usage)
{
    int status = 0;
    rusage ignored{};
    if (::wait4(pid, &status, 0, usage ? usage : &ignored) != pid)
        return -1;
    return statusOf(status);
}

std::optional<int> pollChild(pid_t pid)
{
    int status = 0;
    // With WNOHANG the result is 0 while the child runs, its pid once it has ended, and negative
    // on failure.
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid)
        return statusOf(status);
    if (ended < 0)
        return -1;  // no such child (already waited for)
    return std::nullopt;
}

std::optional<int> waitChildFor(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A -1 from `pollChild` is a value as well, so a pid that is already gone ends the loop at
        // once. Polling before the deadline check gives even a zero timeout one look. With 25 ms
        // the looks come at about 0, 10, 20 and 30 ms.
        if (std::optional<int> status = pollChild(pid))
            return status;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void killChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::optional<int> stopChild(pid_t pid, std::chrono::milliseconds grace)
{
    ::kill(pid, SIGTERM);
    std::optional<int> status = waitChildFor(pid, grace);
    if (!status)
        killChild(pid);
    // Empty tells the caller that the grace ran out; a child that simply died of SIGTERM gives 128
    // + 15 = 143.
    return status;
}

int runChild(const ChildLaunch& launch)
{
    const pid_t pid = startChild(launch);
    return pid > 0 ? waitChild(pid) : -1;
}

ChildOutput runChildCaptured(const ChildLaunch& launch)
{
    ChildOutput result;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return result;
    }
    ChildLaunch plain = launch;
    // With both names empty, `redirect` leaves the two streams alone, so the pipes set by the
    // lambda stay in place.
    plain.output.clear();
    plain.errors.clear();
    const pid_t pid = spawn(plain, [&] {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
    });
    ::close(out[1]);
    ::close(err[1]);
    // Both pipes at once, so that a child filling one while the test waits on the other goes on.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    // Counts the pipes still being read. After a failed fork it is 0, so the loop is skipped, the
    // read ends are closed below and the status stays -1.
    int open = pid > 0 ? 2 : 0;
    while (open > 0 && ::poll(fds, 2, -1) > 0)
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !readSome(fds[i].fd, *into[i])) {
                ::close(fds[i].fd);
                // `poll` passes over negative descriptors, so the finished pipe no longer wakes
                // the loop.
                fds[i].fd = -1;
                --open;
            }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (pid > 0)
        result.status = waitChild(pid);
    return result;
}

bool XServer::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    // Ends a server from an earlier start, whose pid would otherwise be overwritten.
    stop();
    // The server names the display it took on a pipe; only the write end reaches it.
    int fds[2];
    // Plain `pipe`, because the write end has to survive exec for the server to write to it.
    if (argv.empty() || ::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ChildLaunch launch;
    launch.argv = {argv[0], "-displayfd", std::to_string(fds[1])};
    launch.argv.insert(launch.argv.end(), argv.begin() + 1, argv.end());
    launch.environment = environment;
    launch.errors = "/dev/null";
    pid = startChild(launch);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // Waits for the number and its line end: "99\n" makes the display ":99". The parent has closed
    // its own write end, so a server that exits early ends the read instead of blocking it.
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    display = ":" + number;
    return true;
}

bool XServer::startXvfb(const std::string& screen, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return start(argv);
}

void XServer::stop()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // Resetting the pid makes a second call harmless, such as the destructor's after an explicit
    // stop.
    pid = -1;
    display.clear();
}

}  // namespace velmora::test
