// Runs the real program under real headless compositors: sway 1.7 with two outputs (natively and
// through Xwayland; as an unprivileged user when the test runs as root, which sway refuses) and
// weston, which offers no input seat. Pictures come from the compositors' own screenshot tools
// (grim) or its X server (xwininfo), keys from a virtual keyboard (wtype), clicks from a virtual
// pointer of the test's own, the windows and their idle inhibitors from swaymsg's tree.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_image.h"
#include "testing/child_process.h"
#include "testing/programs.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uid_t kNobody = 65534;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool onPath(const char* program)
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(folder) / program))
            return true;
    return false;
}

// Starts argv with the test's environment plus `env` ("NAME=value"; "NAME=" unsets), output
// into `out` (standard output and error), in `cwd` when given.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& cwd = {})
{
    velmora::test::ChildLaunch launch;
    launch.argv = argv;
    for (const std::string& entry : env)
        launch.environment.push_back(entry.ends_with('=') ? entry.substr(0, entry.size() - 1) : entry);
    launch.output = launch.errors = out.string();
    launch.append = true;
    launch.input = "/dev/null";
    launch.workingDir = cwd.string();
    launch.ownProcessGroup = true;
    return velmora::test::startChild(launch);
}

// The exit status within `limit`, 128 + the signal for a signalled end, or -1 when it still runs.
int finishWithin(pid_t pid, std::chrono::milliseconds limit)
{
    return velmora::test::waitChildFor(pid, limit).value_or(-1);
}

void stop(pid_t pid)
{
    if (pid > 0)
        velmora::test::stopChild(pid, 3000ms);
}

// Runs argv to its end (at most 10 s) and returns what it printed.
std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
                    int* status = nullptr)
{
    const fs::path out = dir / "capture.txt";
    fs::remove(out);
    const pid_t pid = spawn(argv, env, out, dir);
    int result = finishWithin(pid, 10000ms);
    if (result < 0) {
        stop(pid);
        result = -1;
    }
    if (status)
        *status = result;
    return readText(out);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds poll = 50ms)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(poll);
    }
    return condition();
}

struct View {
    std::string shell;
    int x = 0, width = 0;
    int contentWidth = 0, contentHeight = 0;  // inside the borders and the title bar
    bool fullScreen = false, focused = false, inhibitsIdle = true;
};

struct Picture {
    int width = 0, height = 0;
    double mean = 0.0;
    int brightest = 0;
};

Picture measure(const fs::path& png)
{
    std::ifstream in(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const velmora::platform::RgbImage image = velmora::platform::decodePng(bytes);
    Picture picture{image.width, image.height};
    double sum = 0.0;
    for (std::uint8_t v : image.pixels) {
        sum += v;
        picture.brightest = std::max<int>(picture.brightest, v);
    }
    picture.mean = image.pixels.empty() ? 0.0 : sum / static_cast<double>(image.pixels.size());
    return picture;
}

// A virtual pointer on the compositor's seat: gives the seat a pointer (the headless backend
// has none), moves in the layout's coordinates and clicks the left button.
class VirtualPointer {
public:
    bool open(const std::string& runtime, const std::string& socket)
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        display_ = wl_display_connect(socket.c_str());
        if (!display_)
            return false;
        wl_registry* registry = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
                if (std::string(interface) == zwlr_virtual_pointer_manager_v1_interface.name)
                    static_cast<VirtualPointer*>(data)->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (!manager_)
            return false;
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
        return wl_display_roundtrip(display_) >= 0;
    }

    ~VirtualPointer()
    {
        if (pointer_)
            zwlr_virtual_pointer_v1_destroy(pointer_);
        if (manager_)
            zwlr_virtual_pointer_manager_v1_destroy(manager_);
        if (display_)
            wl_display_disconnect(display_);
    }

    void moveTo(int x, int y, int layoutWidth, int layoutHeight)
    {
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, time(), x, y, layoutWidth, layoutHeight);
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_roundtrip(display_);
    }

    void button(bool down)
    {
        constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT
        zwlr_virtual_pointer_v1_button(pointer_, time(), kLeftButton, down ? 1 : 0);
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_roundtrip(display_);
    }

private:
    static uint32_t time()
    {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }

    wl_display* display_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

class WaylandRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            GTEST_SKIP() << "the program is not built in this configuration";
        dir = fs::temp_directory_path() / ("velmora-wayland-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "runtime");
        // The compositor may run as another user: it reads its configuration here and keeps
        // its sockets in the runtime folder, which must be its own.
        ::chmod(dir.c_str(), 0755);
        ::chmod((dir / "runtime").c_str(), 0700);
        asNobody = ::geteuid() == 0;
        if (asNobody && ::chown((dir / "runtime").c_str(), kNobody, kNobody) != 0)
            GTEST_SKIP() << "cannot hand the runtime folder to the unprivileged user";
    }

    void TearDown() override
    {
        stop(saver);
        stop(compositor);
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts sway's headless backend with `outputs` outputs of 1280 x 720; skips the test with
    // the reason when it cannot start here.
    void startSway(int outputs)
    {
        for (const char* tool : {"sway", "swaymsg", "grim", "wtype", "jq"})
            if (!onPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        if (asNobody && !onPath("setpriv"))
            GTEST_SKIP() << "setpriv is needed to start sway as an unprivileged user";
        const passwd* user = ::getpwuid(::geteuid());
        // Xwayland lets the test's user in, and names its display.
        std::ofstream(dir / "sway.config")
            << "xwayland enable\n"
            << "exec sh -c \"xhost +si:localuser:" << (user ? user->pw_name : "root")
            << " >/dev/null 2>&1; echo \\$DISPLAY > " << (dir / "runtime" / "display").string() << "\"\n";
        ::chmod((dir / "sway.config").c_str(), 0644);
        std::vector<std::string> argv = {"sway", "-c", (dir / "sway.config").string()};
        if (asNobody)
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        compositor = spawn(argv,
                           {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "WAYLAND_DISPLAY=", "DISPLAY=",
                            "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                            "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs)},
                           dir / "sway.log");
        const bool ready = waitFor(
            [&] {
                waylandSocket.clear();
                swaySocket.clear();
                for (const auto& entry : fs::directory_iterator(dir / "runtime")) {
                    const std::string name = entry.path().filename().string();
                    if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                        waylandSocket = name;
                    if (name.rfind("sway-ipc.", 0) == 0)
                        swaySocket = entry.path().string();
                }
                xDisplay = readText(dir / "runtime" / "display");
                xDisplay.erase(std::remove(xDisplay.begin(), xDisplay.end(), '\n'), xDisplay.end());
                return !waylandSocket.empty() && !swaySocket.empty() && !xDisplay.empty();
            },
            8000ms);
        if (!ready || finishWithin(compositor, 0ms) >= 0)
            GTEST_SKIP() << "sway's headless backend did not start here: " << readText(dir / "sway.log");
    }

    std::vector<std::string> session(bool withX11 = true) const
    {
        return {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "WAYLAND_DISPLAY=" + waylandSocket,
                "SWAYSOCK=" + swaySocket, "DISPLAY=" + (withX11 ? xDisplay : std::string()),
                "XDG_CONFIG_HOME=" + (dir / "config").string(), "SDL_VIDEODRIVER=", "VELMORA_NO_MESSAGE_BOX="};
    }

    bool compositorAlive()
    {
        if (finishWithin(compositor, 0ms) >= 0)
            return false;
        int status = 0;
        capture({"swaymsg", "-t", "get_version"}, session(), dir, &status);
        return status == 0;
    }

    pid_t startSaver(std::vector<std::string> args, std::vector<std::string> extraEnv = {})
    {
        stop(saver);
        std::vector<std::string> env = session();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        args.insert(args.begin(), program);
        saver = spawn(args, env, dir / "saver.txt");
        return saver;
    }

    // The saver's status within `limit`, or -1 while it still runs: TearDown then ends it
    // (SIGTERM, SIGKILL after a grace period), so no failed case leaves a saver behind.
    int saverEnds(std::chrono::milliseconds limit)
    {
        const int status = finishWithin(saver, limit);
        if (status >= 0)
            saver = -1;
        return status;
    }

    std::string log() const { return (dir / "run.log").string(); }

    bool waitForLog(const std::string& line, std::chrono::milliseconds limit = 20000ms)
    {
        return waitFor([&] { return readText(log()).find(line) != std::string::npos; }, limit);
    }

    // The views of the tree: shell, position, full screen, focus and idle inhibitor.
    std::vector<View> views()
    {
        const std::string text = capture(
            {"sh", "-c",
             "swaymsg -r -t get_tree | jq -r '.. | objects | select(.type? == \"con\" or .type? == "
             "\"floating_con\") | select(.pid? != null) | \"\\(.shell) \\(.rect.x) \\(.rect.width) "
             "\\(.window_rect.width) \\(.window_rect.height) \\(.fullscreen_mode) \\(.focused) \\(.inhibit_idle)\"'"},
            session(), dir);
        std::vector<View> found;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            View view;
            std::string focused, inhibits;
            int fullScreen = 0;
            if (fields >> view.shell >> view.x >> view.width >> view.contentWidth >> view.contentHeight >> fullScreen >>
                focused >> inhibits) {
                view.fullScreen = fullScreen == 1;
                view.focused = focused == "true";
                view.inhibitsIdle = inhibits == "true";
                found.push_back(view);
            }
        }
        return found;
    }

    Picture grab(const std::string& output)
    {
        const fs::path png = dir / (output + ".png");
        fs::remove(png);
        capture({"grim", "-o", output, png.string()}, session(), dir);
        return measure(png);
    }

    // Waits until the output shows the interior (the start-up fade over). The runs that wait for it
    // start on track 1, a well-lit one: the night house has rooms far darker than this floor.
    bool showsTheInterior(const std::string& output)
    {
        // A loaded machine draws few frames a second: the fade may take many seconds there.
        return waitFor([&] { return grab(output).mean > 30.0; }, 40000ms, 400ms);
    }

    void pressKey(int delayMs = 300)
    {
        // The virtual keyboard is new to the seat: the client binds it first, then the key comes.
        capture({"wtype", "-s", std::to_string(delayMs), "-k", "Return"}, session(), dir);
    }

    std::string program;
    fs::path dir;
    bool asNobody = false;
    pid_t compositor = -1, saver = -1;
    std::string waylandSocket, swaySocket, xDisplay;
};

TEST_F(WaylandRun, NativeRunCoversEveryOutputLetsTheSessionIdleAndEndsOnAKeyOnEither)
{
    startSway(2);
    if (IsSkipped())
        return;
    // Both variables set, as in a usual session: the compositor's own client. A stored mode the
    // outputs lack is no reason for a box: it is unused.
    startSaver({"/s", "--no-music", "--camera", "1", "--size", "1024x768", "--gamma", "2", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    ASSERT_TRUE(showsTheInterior("HEADLESS-1")) << readText(dir / "saver.txt");
    const Picture first = grab("HEADLESS-1"), second = grab("HEADLESS-2");
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);
    EXPECT_LE(second.brightest, 8) << "the second output is covered in black";

    const std::vector<View> shown = views();
    ASSERT_EQ(shown.size(), 2u);
    for (const View& view : shown) {
        EXPECT_EQ(view.shell, "xdg_shell");
        EXPECT_TRUE(view.fullScreen) << view.x;
        EXPECT_EQ(view.width, 1280);
        EXPECT_FALSE(view.inhibitsIdle) << "the saver never holds the idle timers back";
        EXPECT_EQ(view.focused, view.x == 0) << "the tour's window, on the first output, has the focus";
    }
    EXPECT_NE(shown[0].x, shown[1].x) << "one window on each output";

    const std::string text = readText(log());
    EXPECT_NE(text.find("Wayland: no display-mode switch; the video mode 1024x768 is unused, full screen at 1280x720"),
              std::string::npos)
        << text;
    // Headless outputs have no gamma table: said, and no figure logged as if one were set.
    EXPECT_NE(text.find("no output of the compositor has a gamma table: the gamma ramp stays as it is"),
              std::string::npos);
    EXPECT_EQ(text.find("New Gamma: "), std::string::npos);
    EXPECT_EQ(readText(dir / "saver.txt").find("Error"), std::string::npos) << readText(dir / "saver.txt");

    // The user's focus on the other output: a key there ends the run.
    capture({"swaymsg", "focus", "output", "HEADLESS-2"}, session(), dir);
    pressKey();
    int status = saverEnds(5000ms);
    if (status < 0) {
        // On busy cores the key can come before the client has bound the new keyboard: once more.
        pressKey();
        status = saverEnds(5000ms);
    }
    EXPECT_EQ(status, 0) << readText(dir / "saver.txt");
    EXPECT_TRUE(compositorAlive());
}

TEST_F(WaylandRun, AClickOnTheOtherOutputAndSigtermEndTheRun)
{
    startSway(2);
    if (IsSkipped())
        return;
    VirtualPointer pointer;
    ASSERT_TRUE(pointer.open((dir / "runtime").string(), waylandSocket)) << "no virtual pointer";
    startSaver({"/s", "--no-music", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    std::this_thread::sleep_for(500ms);
    pointer.moveTo(1900, 300, 2560, 720);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(saverEnds(0ms), -1) << "a move of the pointer alone ends nothing by default";
    pointer.button(true);
    std::this_thread::sleep_for(300ms);
    pointer.button(false);
    EXPECT_EQ(saverEnds(5000ms), 0) << readText(dir / "saver.txt");

    fs::remove(log());
    startSaver({"/s", "--no-music", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    std::this_thread::sleep_for(300ms);
    ::kill(saver, SIGTERM);
    EXPECT_EQ(saverEnds(2000ms), 0) << "SIGTERM ends the run through the release sequence";
    EXPECT_NE(readText(log()).find("Fps: "), std::string::npos);
    EXPECT_TRUE(compositorAlive());
}

TEST_F(WaylandRun, EndsWithinTheFirstSecondLeaveTheCompositorRunning)
{
    startSway(1);
    if (IsSkipped())
        return;
    struct Case {
        int afterMs;
        bool key;  // a key pressed then; else SIGTERM
    };
    for (const Case& c : {Case{200, true}, Case{500, true}, Case{1000, true}, Case{200, false}, Case{500, false}}) {
        SCOPED_TRACE(std::string(c.key ? "a key" : "SIGTERM") + " at " + std::to_string(c.afterMs) + " ms");
        fs::remove(log());
        startSaver({"/s", "--no-music", "--log", log()});
        if (c.key) {
            // The keyboard is on the seat before the window shows; the key comes at the time.
            const pid_t typist = spawn({"wtype", "-s", std::to_string(c.afterMs), "-k", "Return"}, session(),
                                       dir / "wtype.txt");
            finishWithin(typist, 5000ms);
        } else {
            // Counted from the run's first line, when its signal handling stands: on busy cores
            // the start of the process alone can take longer than the delay.
            ASSERT_TRUE(waitForLog("Starting...")) << readText(dir / "saver.txt");
            std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
            ::kill(saver, SIGTERM);
        }
        int status = saverEnds(4000ms);
        if (status < 0) {
            // A key before the window could take the focus reaches nobody: the run goes on.
            ::kill(saver, SIGTERM);
            status = saverEnds(4000ms);
        }
        EXPECT_EQ(status, 0) << readText(dir / "saver.txt");
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(compositorAlive()) << readText(dir / "sway.log");
    }
}

TEST_F(WaylandRun, AnOrdinaryWindowFollowsTheSizeTheCompositorGivesIt)
{
    startSway(1);
    if (IsSkipped())
        return;
    const std::string shot = (dir / "shot.png").string();
    startSaver({"/s", "--window", "--no-music", "--log", log(), "--screenshot", shot});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    // A resize sway receives while it still lays out the new window is undone by that layout:
    // it is sent again until the floating window keeps the new width.
    const auto resized = [&] {
        const std::vector<View> shown = views();
        return shown.size() == 1 && shown[0].width == 800 && shown[0].contentWidth < 800;
    };
    bool kept = false;
    for (int attempt = 0; attempt < 5 && !kept; ++attempt) {
        capture({"swaymsg", "[app_id=velmora] floating enable, resize set 800 450"}, session(), dir);
        kept = waitFor(resized, 5000ms);
        if (kept) {
            std::this_thread::sleep_for(500ms);
            kept = resized();
        }
    }
    ASSERT_TRUE(kept) << "the window does not keep the size sway gives it";
    // The client takes the new size at its next frame; a frame on busy cores can take long.
    std::this_thread::sleep_for(1500ms);
    const std::vector<View> shown = views();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].inhibitsIdle);
    ::kill(saver, SIGTERM);
    ASSERT_EQ(saverEnds(3000ms), 0);
    // The last frame is read back at the drawable's size: the window's content, not the video
    // mode's size.
    const Picture picture = measure(shot);
    EXPECT_EQ(picture.width, shown[0].contentWidth);
    EXPECT_EQ(picture.height, shown[0].contentHeight);
    EXPECT_LT(picture.width, 800);
}

TEST_F(WaylandRun, ThroughXwaylandTheRunAllowsIdleHasNoGammaAndRootSaysItIsNoRoute)
{
    startSway(1);
    if (IsSkipped())
        return;
    startSaver({"/s", "--no-music", "--camera", "1", "--gamma", "2", "--log", log()}, {"SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    ASSERT_TRUE(showsTheInterior("HEADLESS-1"));
    const std::vector<View> shown = views();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].shell, "xwayland");
    EXPECT_TRUE(shown[0].fullScreen);
    EXPECT_FALSE(shown[0].inhibitsIdle);
    const std::string text = readText(log());
    EXPECT_NE(text.find("Xwayland outputs have no gamma"), std::string::npos) << text;
    for (const char* figure : {"Old Gamma: ", "New Gamma: "})
        EXPECT_EQ(text.find(figure), std::string::npos) << figure;
    pressKey();
    EXPECT_EQ(saverEnds(5000ms), 0);

    // The root window of rootless Xwayland is never shown: the run says so and ends at once.
    const auto began = Clock::now();
    int status = 0;
    const std::string said = capture({program, "-root", "--no-music"}, session(), dir, &status);
    EXPECT_EQ(status, 1);
    EXPECT_LT(Clock::now() - began, 3s);
    EXPECT_NE(said.find("rootless Xwayland never shows"), std::string::npos) << said;
    EXPECT_TRUE(compositorAlive());
}

TEST_F(WaylandRun, SwayidleStartsTheSaverLocksOverItAndStartsItAgainAfterInput)
{
    startSway(1);
    if (IsSkipped())
        return;
    if (!onPath("swayidle"))
        GTEST_SKIP() << "swayidle is not installed";
    // The saver as a user's line starts it (without -w; resume ends it), with a separate lock
    // timeout standing for swaylock. Each start logs to a file of its own.
    const fs::path script = dir / "saver.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "n=$(ls " << dir.string() << " | grep -c '^started')\n"
                          << "touch " << dir.string() << "/started$n\n"
                          << "echo $$ > " << dir.string() << "/saver.pid\n"
                          << "exec " << program << " /s --no-music --log " << dir.string() << "/run$n.log\n";
    fs::permissions(script, fs::perms::owner_all);
    const std::string marks = (dir / "marks").string();
    // A Wayland session without X11, so that the saver is the compositor's own client.
    const pid_t idle = spawn({"swayidle", "timeout", "2", script.string(), "resume",
                              "kill $(cat " + (dir / "saver.pid").string() + ") 2>/dev/null; echo resume >> " + marks,
                              "timeout", "5", "echo lock >> " + marks},
                             session(false), dir / "swayidle.txt");
    auto runLog = [&](int n) { return readText(dir / ("run" + std::to_string(n) + ".log")); };
    EXPECT_TRUE(waitFor([&] { return runLog(0).find("OpenGL initialized") != std::string::npos; }, 15000ms))
        << "the first timeout starts the saver";
    // The saver lets the session idle on: the lock timeout fires while it runs.
    EXPECT_TRUE(waitFor([&] { return readText(marks).find("lock") != std::string::npos; }, 8000ms))
        << readText(dir / "swayidle.txt");
    EXPECT_TRUE(fs::exists(dir / "saver.pid"));
    // The user comes back: the key ends the saver and swayidle resumes.
    pressKey();
    EXPECT_TRUE(waitFor([&] { return readText(marks).find("resume") != std::string::npos; }, 5000ms));
    EXPECT_TRUE(waitFor([&] { return runLog(0).find("Fps: ") != std::string::npos; }, 5000ms)) << runLog(0);
    // Idle again: the timeout fires again and starts the saver a second time.
    EXPECT_TRUE(waitFor([&] { return runLog(1).find("OpenGL initialized") != std::string::npos; }, 15000ms))
        << "the next timeout fires again";
    stop(idle);
    const std::string pid = readText(dir / "saver.pid");
    // swayidle's saver is not the test's child: SIGTERM, then SIGKILL should it still run.
    if (!pid.empty()) {
        const pid_t last = std::stoi(pid);
        ::kill(last, SIGTERM);
        if (!waitFor([&] { return ::kill(last, 0) != 0; }, 3000ms))
            ::kill(last, SIGKILL);
    }
    EXPECT_TRUE(compositorAlive());
}

TEST_F(WaylandRun, ACompositorKilledUnderTheRunEndsItWithinSeconds)
{
    startSway(2);
    if (IsSkipped())
        return;
    // Two outputs: the cover window on the second is presented again as the run closes.
    startSaver({"/s", "--no-music", "--size", "1024x768", "--gamma", "2", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(log());
    std::this_thread::sleep_for(1500ms);
    velmora::test::killChild(compositor);
    compositor = -1;
    // Ended as for a fatal display error, said in the log; never left spinning without its display.
    EXPECT_EQ(saverEnds(5000ms), 1) << readText(dir / "saver.txt");
    EXPECT_NE(readText(log()).find("Wayland: the connection to the compositor was lost; the run ends"),
              std::string::npos)
        << readText(log());
}

TEST_F(WaylandRun, WestonWithoutASeatEndsWithAMessageOrDrawsThroughXwayland)
{
    for (const char* tool : {"weston", "xwininfo"})
        if (!onPath(tool))
            GTEST_SKIP() << tool << " is not installed";
    // Weston may run as root; its folder is then the test's own.
    if (asNobody)
        ::chown((dir / "runtime").c_str(), 0, 0);
    // Weston's headless backend has outputs and no seat.
    compositor = spawn({"weston", "--backend=headless-backend.so", "--socket=velmora-weston", "--width=1024",
                        "--height=600", "--idle-time=0", "--xwayland",
                        "--log=" + (dir / "weston.log").string()},
                       {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "WAYLAND_DISPLAY=", "DISPLAY="},
                       dir / "weston.txt");
    const bool ready = waitFor(
        [&] {
            const std::string text = readText(dir / "weston.log");
            const std::size_t at = text.find("xserver listening on display ");
            if (at == std::string::npos || !fs::exists(dir / "runtime" / "velmora-weston"))
                return false;
            xDisplay = text.substr(at + 29, text.find('\n', at) - at - 29);
            return true;
        },
        8000ms);
    if (!ready || finishWithin(compositor, 0ms) >= 0)
        GTEST_SKIP() << "weston's headless backend did not start here: " << readText(dir / "weston.log")
                     << readText(dir / "weston.txt");
    waylandSocket = "velmora-weston";

    // Natively there is nothing to end the run with: said at once, no crash.
    const auto began = Clock::now();
    int status = 0;
    std::vector<std::string> env = session(false);
    const std::string said = capture({program, "/s", "--no-music", "--log", log()}, env, dir, &status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_LT(Clock::now() - began, 3s);
    EXPECT_NE(said.find("no input seat"), std::string::npos) << said;

    // With the compositor's X server named, the run draws through it.
    fs::remove(log());
    startSaver({"/s", "--no-music", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readText(dir / "saver.txt");
    EXPECT_NE(readText(log()).find("Wayland: the compositor offers no input seat; drawing through X11"),
              std::string::npos);
    // Weston's headless backend answers no screenshot request until something repaints it, so
    // the X server tells: the window shows, full screen at the output's size.
    std::string info;
    const bool shown = waitFor(
        [&] {
            info = capture({"xwininfo", "-name", "Velmora 3D Screensaver"}, session(), dir);
            return info.find("IsViewable") != std::string::npos && info.find("Width: 1024") != std::string::npos &&
                   info.find("Height: 600") != std::string::npos;
        },
        10000ms);
    EXPECT_TRUE(shown) << info;
    ::kill(saver, SIGTERM);
    EXPECT_EQ(saverEnds(3000ms), 0);
}

}  // namespace
