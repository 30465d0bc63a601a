// Runs under Xvfb with the real program: drawing into a daemon's window (-window-id,
// XSCREENSAVER_WINDOW) at its size, following a resize, ending on SIGTERM; and the preview's
// picture inside the control panel's window. Pixels are read back from the X server.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/preview.h"
#include "platform/png_image.h"
#include "testing/child_process.h"
#include "testing/programs.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned long kWhite = 0xffffff;

// How long a run of some frames may take to its end where its speed is not what is checked: on
// two busy cores the software renderer draws a full-screen frame in a second or more.
constexpr auto kRunEnds = 120s;

class X11Run : public ::testing::Test {
protected:
    static inline velmora::test::XServer xvfb;
    static inline std::string display;
    static inline std::string skipReason;
    static inline std::string program;

    static void SetUpTestSuite()
    {
        program = velmora::test::saverProgram();
        if (program.empty()) {
            skipReason = "the program is not built in this configuration";
            return;
        }
        if (!fs::exists("/usr/bin/Xvfb")) {
            skipReason = "Xvfb not installed";
            return;
        }
        // -noreset: the server must not restart each time its last client leaves. A second
        // screen (:N.1) is there for the runs that must cover it.
        if (xvfb.startXvfb("1024x768x24", {"-screen", "1", "640x480x24", "-noreset"})) {
            display = xvfb.display;
            if (Display* d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                return;
            }
        }
        xvfb.stop();
        skipReason = "Xvfb did not start";
    }

    static void TearDownTestSuite() { xvfb.stop(); }

    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        dir = fs::temp_directory_path() / ("velmora-x11-" + std::to_string(::getpid()));
        fs::create_directories(dir / "config");
    }

    void TearDown() override
    {
        if (x)
            XCloseDisplay(x);
        if (!dir.empty())
            fs::remove_all(dir);
    }

    Window makeWindow(int width, int height)
    {
        const Window window =
            XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, width, height, 0, 0, kWhite);
        XMapWindow(x, window);
        XSync(x, False);
        return window;
    }

    pid_t start(const std::vector<std::string>& args, const char* screensaverWindow = nullptr)
    {
        velmora::test::ChildLaunch launch;
        launch.argv = {program};
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.environment = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + (dir / "config").string(),
                            messageBoxes ? "VELMORA_NO_MESSAGE_BOX" : "VELMORA_NO_MESSAGE_BOX=1",
                            screensaverWindow ? std::string("XSCREENSAVER_WINDOW=") + screensaverWindow
                                              : std::string("XSCREENSAVER_WINDOW")};
        launch.errors = (dir / "stderr.txt").string();
        return velmora::test::startChild(launch);
    }

    static int finish(pid_t pid) { return velmora::test::waitChild(pid); }

    // Exit status, or -1 when the process is still running after the timeout (it is then killed).
    static int finishWithin(pid_t pid, std::chrono::milliseconds timeout)
    {
        const std::optional<int> status = velmora::test::waitChildFor(pid, timeout);
        if (!status)
            velmora::test::killChild(pid);
        return status.value_or(-1);
    }

    std::string readLog() const
    {
        std::ifstream in(dir / "run.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The loading can take many seconds on busy cores; the wait ends as soon as the line is there.
    bool waitForLog(const std::string& line)
    {
        for (int i = 0; i < 2400; ++i) {
            if (readLog().find(line) != std::string::npos)
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }

    // Pixels of the window (or a part of it) that still show the white background.
    long whitePixels(Window window, int left, int top, int width, int height)
    {
        XImage* image = XGetImage(x, window, left, top, width, height, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        long white = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                white += (XGetPixel(image, px, py) & 0xffffff) == kWhite;
        XDestroyImage(image);
        return white;
    }

    // Brightest channel and number of distinct colours the X server holds for the window: the
    // interior shows as a varied picture, not one flat fill.
    struct Picture {
        int brightest = -1;
        std::size_t colours = 0;
    };
    Picture picture(Window window, int width, int height)
    {
        Picture result;
        XImage* image = XGetImage(x, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            return result;
        std::set<unsigned long> colours;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const unsigned long pixel = XGetPixel(image, px, py) & 0xffffff;
                colours.insert(pixel);
                for (int shift : {0, 8, 16})
                    result.brightest = std::max(result.brightest, static_cast<int>((pixel >> shift) & 0xff));
            }
        XDestroyImage(image);
        result.colours = colours.size();
        return result;
    }

    unsigned long pixelAt(Window window, int px, int py)
    {
        XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xffffff : 0;
        if (image)
            XDestroyImage(image);
        return pixel;
    }

    std::string log() const { return (dir / "run.log").string(); }

    // The gamma ramps of every CRTC of the screen, red, green and blue one after the other.
    std::vector<std::vector<unsigned short>> crtcRamps()
    {
        std::vector<std::vector<unsigned short>> ramps;
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
        for (int i = 0; resources && i < resources->ncrtc; ++i) {
            XRRCrtcGamma* gamma = XRRGetCrtcGamma(x, resources->crtcs[i]);
            if (!gamma)
                continue;
            std::vector<unsigned short> ramp(gamma->red, gamma->red + gamma->size);
            ramp.insert(ramp.end(), gamma->green, gamma->green + gamma->size);
            ramp.insert(ramp.end(), gamma->blue, gamma->blue + gamma->size);
            ramps.push_back(std::move(ramp));
            XRRFreeGamma(gamma);
        }
        if (resources)
            XRRFreeScreenResources(resources);
        return ramps;
    }

    // Every CRTC gets the curve (i / (size - 1))^exponent; channel c is scaled by scales[c].
    void setCrtcRamps(double exponent, const double (&scales)[3])
    {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
        for (int i = 0; resources && i < resources->ncrtc; ++i) {
            const int size = XRRGetCrtcGammaSize(x, resources->crtcs[i]);
            XRRCrtcGamma* gamma = size > 1 ? XRRAllocGamma(size) : nullptr;
            if (!gamma)
                continue;
            unsigned short* channels[] = {gamma->red, gamma->green, gamma->blue};
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < size; ++k)
                    channels[c][k] = static_cast<unsigned short>(
                        std::pow(static_cast<double>(k) / (size - 1), exponent) * 65535.0 * scales[c]);
            XRRSetCrtcGamma(x, resources->crtcs[i], gamma);
            XRRFreeGamma(gamma);
        }
        if (resources)
            XRRFreeScreenResources(resources);
        XSync(x, False);
    }

    // The mean over the channels of a 256-entry ramp of mean ln(v / 65536) / ln(j / 256) over
    // its non-zero entries (the first entry, at j = 0, counts but adds nothing).
    static double estimateOf(const std::vector<unsigned short>& ramp)
    {
        if (ramp.size() != 3 * 256)
            return std::nan("");
        double total = 0.0;
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            int count = 0;
            for (int j = 0; j < 256; ++j)
                if (const unsigned short v = ramp[c * 256 + j]; v != 0) {
                    sum += j > 0 ? std::log(v / 65536.0) / std::log(j / 256.0) : 0.0;
                    ++count;
                }
            total += sum / count;
        }
        return total / 3.0;
    }

    // The number after `prefix` on its log line; NaN without one.
    double logNumber(const std::string& prefix) const
    {
        const std::string text = readLog();
        const auto at = text.find(prefix);
        return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + prefix.size());
    }

    // True while the process runs; false (and reaped) once it has ended.
    static bool running(pid_t pid) { return !velmora::test::pollChild(pid); }

    std::string readErrors() const
    {
        std::ifstream in(dir / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool messageBoxes = false;  // leave the program's message boxes switched on

    Display* x = nullptr;
    fs::path dir;
};

TEST_F(X11Run, DrawsIntoTheWindowNamedByWindowIdAtItsSize)
{
    const Window window = makeWindow(320, 200);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    // As a daemon starts it: a window and no switch.
    // Without the clock overlay only the interior (under the fading cover) is on screen.
    const pid_t pid = start({"-window-id", id, "--frames", "60", "--step", "1", "--no-time", "--log", log()});
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readLog();
    EXPECT_EQ(whitePixels(window, 0, 0, 320, 200), 0) << "the whole window is drawn";
    const Picture drawn = picture(window, 320, 200);
    EXPECT_GT(drawn.brightest, 40) << "the interior shows through the fading cover";
    EXPECT_GT(drawn.colours, 100u) << "brightest " << drawn.brightest;
    const std::string text = readLog();
    // The daemon's display keeps its ramp: it is neither read nor set, and no figure is logged.
    EXPECT_EQ(text.find("Old Gamma: "), std::string::npos) << text;
    EXPECT_EQ(text.find("New Gamma: "), std::string::npos) << text;
    EXPECT_NE(text.find("Fps: "), std::string::npos);
}

TEST_F(X11Run, RootMeansTheVirtualRootADaemonNames)
{
    // A daemon covering the screen names its window in __SWM_VROOT, as xscreensaver does.
    const Window window = makeWindow(300, 180);
    const Atom vroot = XInternAtom(x, "__SWM_VROOT", False);
    XChangeProperty(x, window, vroot, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(x, False);
    const pid_t pid = start({"-root", "--frames", "30", "--step", "1", "--log", log()});
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readLog();
    EXPECT_EQ(whitePixels(window, 0, 0, 300, 180), 0);
}

TEST_F(X11Run, DrawsIntoXscreensaverWindowGivenInDecimal)
{
    const Window window = makeWindow(256, 160);
    const std::string id = std::to_string(window);
    const pid_t pid = start({"--frames", "60", "--step", "1", "--no-time", "--log", log()}, id.c_str());
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readLog();
    EXPECT_EQ(whitePixels(window, 0, 0, 256, 160), 0);
    const Picture drawn = picture(window, 256, 160);
    EXPECT_GT(drawn.brightest, 40);
    EXPECT_GT(drawn.colours, 100u) << "brightest " << drawn.brightest;
}

TEST_F(X11Run, InteriorNotInstalledToursTheDemoInTheDaemonsWindow)
{
    // The daemon's settings name an interior that has been removed since.
    const Window window = makeWindow(256, 160);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const pid_t pid = start({"-window-id", std::to_string(window), "--interior", "nosuch", "--frames", "60",
                             "--step", "1", "--no-time", "--log", log()});
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readErrors();
    const std::string folder = (dir / "data" / "velmora" / "interiors").string();
    const std::string line =
        "Interior \"nosuch\" is not installed in " + folder + " (installed: none); touring the demo house\n";
    const std::string text = readLog();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "said once";
    const Picture drawn = picture(window, 256, 160);
    EXPECT_GT(drawn.brightest, 40) << "the demo house, not a black window";
    EXPECT_GT(drawn.colours, 100u);
}

TEST_F(X11Run, FollowsAResizeAndEndsPromptlyOnSigterm)
{
    const Window window = makeWindow(200, 150);
    const std::string shot = (dir / "shot.png").string();
    const pid_t pid = start({"-window-id", std::to_string(window), "--log", log(), "--screenshot", shot, "/s"});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    XResizeWindow(x, window, 360, 240);
    XSync(x, False);
    std::this_thread::sleep_for(500ms);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(finishWithin(pid, 1000ms), 0) << "SIGTERM ends the run within a second";
    EXPECT_EQ(whitePixels(window, 0, 0, 360, 240), 0) << "the grown area is drawn too";

    std::ifstream in(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto image = velmora::platform::decodePng(bytes);
    EXPECT_EQ(image.width, 360);
    EXPECT_EQ(image.height, 240);

    const std::string text = readLog();
    for (const char* line : {"Max fps: ", "Min fps: ", "Fps: "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(X11Run, WindowDestroyedByTheDaemonEndsTheRun)
{
    const Window window = makeWindow(200, 150);
    const pid_t pid = start({"-window-id", std::to_string(window), "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    std::this_thread::sleep_for(200ms);
    XDestroyWindow(x, window);
    XSync(x, False);
    ASSERT_EQ(finishWithin(pid, 2s), 0);
    EXPECT_NE(readLog().find("Fps: "), std::string::npos);
}

TEST_F(X11Run, MessagesInADaemonsWindowGoToStandardErrorAndHoldNothing)
{
    // Media without the default texture end the run after a message. Nobody can answer a box
    // behind a daemon's window, so the text goes to standard error and the run ends by itself.
    const Window window = makeWindow(200, 150);
    fs::create_directories(dir / "media");
    messageBoxes = true;
    const pid_t pid =
        start({"-window-id", std::to_string(window), "--content", (dir / "media").string(), "--log", log()});
    ASSERT_EQ(finishWithin(pid, kRunEnds), 1) << readErrors();  // a run that cannot show its picture fails
    EXPECT_NE(readErrors().find("Error: Unable open Textures/tex_default.tga"), std::string::npos)
        << readErrors();
}

TEST_F(X11Run, RefusedResolutionIsShownAndTheRunEndsAfterLoadingWithoutAFrame)
{
    // The server offers only its own 1024 x 768.
    const pid_t pid = start({"/s", "--size", "640x480", "--frames", "50", "--log", log()});
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0);
    std::ifstream errors(dir / "stderr.txt");
    std::stringstream text;
    text << errors.rdbuf();
    EXPECT_NE(text.str().find("Error: Display Mode Not Compatible"), std::string::npos) << text.str();
    const std::string lines = readLog();
    for (const char* line : {"Loading models\n", "OpenGL initialized\n", "Max fps: 0\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
    // The default gamma is neutral: nothing was set, so nothing is put back or logged as such.
    EXPECT_EQ(lines.find("New Gamma: "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Set old Gamma: "), std::string::npos) << lines;
}

TEST_F(X11Run, OrdinaryWindowSwitchesNoDisplayMode)
{
    // 640 x 480 is no mode of this server: only a full-screen run would ask for it.
    const pid_t pid = start({"/s", "--window", "--size", "640x480", "--frames", "20", "--log", log()});
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0);
    std::ifstream errors(dir / "stderr.txt");
    std::stringstream text;
    text << errors.rdbuf();
    EXPECT_EQ(text.str().find("Display Mode Not Compatible"), std::string::npos) << text.str();
    EXPECT_NE(readLog().find("Fps: "), std::string::npos) << readLog();
}

TEST_F(X11Run, GammaIsSetOnEveryCrtcAndTheFoundRampsComeBackOnEveryWayOut)
{
    ASSERT_FALSE(crtcRamps().empty()) << "Xvfb offers RandR gamma";
    fs::create_directories(dir / "no-media");
    struct Case {
        const char* way;
        std::vector<std::string> args;
        bool sigterm;
        bool readDuring;
        int status;
    } cases[] = {
        {"the normal end", {"--frames", "30", "--max-fps", "15"}, false, true, 0},
        {"SIGTERM", {}, true, true, 0},
        // Media without the default texture end the process at once, from inside the loading,
        // with status 1.
        {"a texture that ends the process", {"--content", (dir / "no-media").string()}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // A ramp that is no pure power curve: blue at half strength.
        setCrtcRamps(0.8, {1.0, 1.0, 0.5});
        const auto before = crtcRamps();
        fs::remove(dir / "run.log");
        std::vector<std::string> args = {"/s", "--gamma", "1", "--log", log()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pid_t pid = start(args);
        if (c.readDuring) {
            ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
            // Gamma 1 sets the exponent 3 on every CRTC, before the ramp found: the middle of
            // each channel reads the found ramp at (0.5)^3, blue still at half strength.
            for (const auto& ramp : crtcRamps()) {
                const std::size_t size = ramp.size() / 3;
                const double scales[] = {1.0, 1.0, 0.5};
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(ramp[channel * size + size / 2], std::pow(0.125, 0.8) * 65535 * scales[channel],
                                0.01 * 65536)
                        << channel;
            }
        }
        if (c.sigterm)
            ::kill(pid, SIGTERM);
        ASSERT_EQ(finishWithin(pid, kRunEnds), c.status) << readLog();
        EXPECT_EQ(crtcRamps(), before) << "the ramps found at start come back entry for entry";
        // "Old Gamma" is the estimate of the ramps that were there (not of a default ramp).
        EXPECT_NEAR(logNumber("Old Gamma: "), estimateOf(before.front()), 1e-4) << readLog();
        EXPECT_EQ(readLog().find("No RandR gamma"), std::string::npos);
    }
    setCrtcRamps(1.0, {1.0, 1.0, 1.0});
}

TEST_F(X11Run, DaemonWindowRunsAtThirtyFramesAndDrawsNothingWhileUnseen)
{
    // An unmapped window first: the run loads, then waits.
    const Window window =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, 200, 150, 0, 0, kWhite);
    XSync(x, False);
    const pid_t pid = start({"-window-id", std::to_string(window), "--frames", "60", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(running(pid)) << "60 frames drawn into an unmapped window";

    // Mapped, but fully covered by another window: still nothing.
    XMapWindow(x, window);
    const Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
    XMapRaised(x, cover);
    XSync(x, False);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(running(pid)) << "60 frames drawn into a covered window";

    // Shown: the frames come, at no more than thirty a second.
    const auto shown = std::chrono::steady_clock::now();
    XUnmapWindow(x, cover);
    XSync(x, False);
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readLog();
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 1900ms) << "60 frames at 30 a second";
    const double maxFps = logNumber("Max fps: ");
    EXPECT_GT(maxFps, 0.0) << readLog();
    EXPECT_LE(maxFps, 31.0) << readLog();
    XDestroyWindow(x, cover);
}

TEST_F(X11Run, OrdinaryWindowOfTheDesktopsSizeShrinksToFitWithRoomForItsFrame)
{
    // With no saved settings the video mode is the desktop's 1024 x 768.
    const pid_t pid = start({"/s", "--window", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XWindowAttributes found{};
    ASSERT_TRUE(XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parentReturn, &children, &count));
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) && name && std::string(name) == "Velmora 3D Screensaver")
            XGetWindowAttributes(x, children[i], &found);
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(finishWithin(pid, 5s), 0);
    ASSERT_GT(found.width, 0) << "no window of the run";
    EXPECT_LE(found.width, 1024 - 32);
    EXPECT_LE(found.height, 768 - 64);
    EXPECT_NEAR(static_cast<double>(found.width) / found.height, 1024.0 / 768.0, 0.01) << "the aspect is kept";
}

TEST_F(X11Run, UnknownWindowIdFailsWithStatusOne)
{
    const pid_t pid = start({"-window-id", "0x7ffffff0", "--frames", "5", "--log", log(), "/s"});
    EXPECT_EQ(finishWithin(pid, 10s), 1);
    EXPECT_NE(readLog().find("Create Window failed!"), std::string::npos);
}

TEST_F(X11Run, PreviewShowsThePictureInsideTheParentUntilTheParentGoes)
{
    const Window parent = makeWindow(400, 300);
    // The parent as xwininfo prints it.
    char hexId[32];
    std::snprintf(hexId, sizeof hexId, "0x%lx", static_cast<unsigned long>(parent));
    const pid_t pid = start({"/p", hexId, "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    std::this_thread::sleep_for(300ms);

    const velmora::platform::RgbImage picture = velmora::app::previewPicture();
    ASSERT_EQ(picture.width, 154);
    ASSERT_EQ(picture.height, 120);
    // Centred: the picture spans (123, 90) to (277, 210) of the parent.
    const int left = (400 - 154) / 2, top = (300 - 120) / 2;
    for (auto [px, py] : {std::pair{0, 0}, std::pair{77, 60}, std::pair{153, 119}}) {
        const std::uint8_t* rgb = picture.pixels.data() + (py * 154 + px) * 3;
        const unsigned long expected = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        EXPECT_EQ(pixelAt(parent, left + px, top + py), expected) << px << "," << py;
    }
    EXPECT_EQ(pixelAt(parent, 5, 5), kWhite) << "outside the picture the parent is untouched";

    // A larger preview area: the picture moves to its new centre.
    XResizeWindow(x, parent, 500, 400);
    XSync(x, False);
    std::this_thread::sleep_for(400ms);
    const std::uint8_t* middle = picture.pixels.data() + (60 * 154 + 77) * 3;
    EXPECT_EQ(pixelAt(parent, (500 - 154) / 2 + 77, (400 - 120) / 2 + 60),
              static_cast<unsigned long>((middle[0] << 16) | (middle[1] << 8) | middle[2]));

    XDestroyWindow(x, parent);
    XSync(x, False);
    EXPECT_EQ(finishWithin(pid, 2s), 0) << "the preview ends with its parent";
    const std::string text = readLog();
    EXPECT_EQ(text.rfind(std::to_string(parent) + "\nCreating window...\nWindow is create\nOpenGL initialized\n", 0), 0u)
        << text;
}

TEST_F(X11Run, PreviewIntoAParentThatDoesNotExistFailsAtOnce)
{
    const pid_t pid = start({"/p", "0x7ffffff0", "--log", log()});
    EXPECT_EQ(finishWithin(pid, 3s), 1) << "no stray window of its own";
    EXPECT_NE(readLog().find("Create Window failed!"), std::string::npos) << readLog();
}

TEST_F(X11Run, SmallDaemonWindowOnSoftwareGlIsDrawnAtHalfSizeScaledUpAtFilmRate)
{
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::string> args;
        const char* line;  // the log line of a reduced drawing, or null for none
        double maxFps;
    } cases[] = {
        {"a preview-sized window", 320, 200, {}, "Drawing at 160x100, scaled up to 320x200 (software renderer)\n",
         25.0},
        {"odd sizes round up", 301, 171, {}, "Drawing at 151x86, scaled up to 301x171 (software renderer)\n", 25.0},
        {"full resolution asked", 320, 200, {"--full-resolution"}, nullptr, 31.0},
        {"a rate asked", 320, 200, {"--max-fps", "30"}, "Drawing at 160x100", 31.0},
        {"a large window", 800, 480, {}, nullptr, 31.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window window = makeWindow(c.width, c.height);
        fs::remove(dir / "run.log");
        std::vector<std::string> args = {"-window-id", std::to_string(window), "--frames", "40", "--step", "1",
                                         "--no-time", "--log", log()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(finishWithin(start(args), kRunEnds), 0) << readLog();
        const std::string text = readLog();
        if (text.find("Video card: llvmpipe") == std::string::npos)
            GTEST_SKIP() << "not a software renderer:\n" << text;
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Drawing at"), std::string::npos) << text;
        EXPECT_LE(logNumber("Max fps: "), c.maxFps) << text;
        // Scaled up, the picture fills the whole window, and it is the interior, not a flat fill
        // (the house at night, seen through the start-up cover: its brightest pixel is dim).
        EXPECT_EQ(whitePixels(window, 0, 0, c.width, c.height), 0);
        const Picture drawn = picture(window, c.width, c.height);
        EXPECT_GT(drawn.brightest, 15);
        EXPECT_GT(drawn.colours, 100u);
        XDestroyWindow(x, window);
    }
}

TEST_F(X11Run, DefaultGammaLeavesTheRampAsItIsEvenAfterAKill)
{
    // A calibrated ramp (blue at half strength): the neutral exponent neither replaces it during
    // the run nor leaves a linear ramp behind a kill.
    setCrtcRamps(0.8, {1.0, 1.0, 0.5});
    const auto before = crtcRamps();
    const pid_t pid = start({"/s", "--gamma", "3", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    EXPECT_EQ(crtcRamps(), before) << "set during the run";
    ::kill(pid, SIGKILL);
    finish(pid);
    EXPECT_EQ(crtcRamps(), before) << "after kill -9";
    setCrtcRamps(1.0, {1.0, 1.0, 1.0});
}

TEST_F(X11Run, CoveredFromTheStartDrawsNothingUntilShown)
{
    // As a preview pane: a child of a top-level window, that top-level covered by another one
    // before the run starts. No event tells the run; it must ask.
    const Window frame = makeWindow(300, 200);
    const Window pane = XCreateSimpleWindow(x, frame, 20, 20, 200, 150, 0, 0, kWhite);
    XMapWindow(x, pane);
    const Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
    XMapRaised(x, cover);
    XSync(x, False);
    const pid_t pid = start({"-window-id", std::to_string(pane), "--frames", "30", "--log", log()});
    ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(running(pid)) << "30 frames drawn into a window covered from the start";

    // Moved off far enough to show a corner of the pane: the frames come.
    XMoveWindow(x, cover, 150, 120);
    XSync(x, False);
    ASSERT_EQ(finishWithin(pid, kRunEnds), 0) << readLog();
    XDestroyWindow(x, cover);
    XDestroyWindow(x, frame);
}

TEST_F(X11Run, FullScreenCoversTheOtherScreenAndInputThereEndsTheRun)
{
    ASSERT_EQ(ScreenCount(x), 2);
    int xtestEvent = 0, xtestError = 0, major = 0, minor = 0, fixesEvent = 0, fixesError = 0;
    ASSERT_TRUE(XTestQueryExtension(x, &xtestEvent, &xtestError, &major, &minor));
    ASSERT_TRUE(XFixesQueryExtension(x, &fixesEvent, &fixesError));
    const Window otherRoot = RootWindow(x, 1);
    const int width = DisplayWidth(x, 1), height = DisplayHeight(x, 1);
    struct Case {
        const char* input;
        bool click;  // else a key press
    } cases[] = {{"a click on screen 1", true}, {"a key with the pointer on screen 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 10, 10);
        XSync(x, False);
        fs::remove(dir / "run.log");
        const pid_t pid = start({"/s", "--no-music", "--no-exit-on-mouse-move", "--log", log()});
        ASSERT_TRUE(waitForLog("OpenGL initialized")) << readLog();
        std::this_thread::sleep_for(300ms);

        // Screen 1 shows black from edge to edge, and the cursor there has no visible pixel.
        XImage* image = XGetImage(x, otherRoot, 0, 0, width, height, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        long lit = 0;
        for (int py = 0; py < height; py += 4)
            for (int px = 0; px < width; px += 4)
                lit += (XGetPixel(image, px, py) & 0xffffff) != 0;
        XDestroyImage(image);
        EXPECT_EQ(lit, 0) << "screen 1 is not black";
        XWarpPointer(x, None, otherRoot, 0, 0, 0, 0, width / 2, height / 2);
        XSync(x, False);
        std::this_thread::sleep_for(100ms);
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(x)) {
            int visible = 0;
            for (int i = 0; i < cursor->width * cursor->height; ++i)
                visible += (cursor->pixels[i] >> 24) != 0;
            EXPECT_EQ(visible, 0) << "the cursor shows on screen 1";
            XFree(cursor);
        }
        EXPECT_TRUE(running(pid)) << "the pointer moving over is no exit with exit on mouse move off";

        if (c.click) {
            XTestFakeButtonEvent(x, 1, True, 0);
            XTestFakeButtonEvent(x, 1, False, 20);
        } else {
            const KeyCode key = XKeysymToKeycode(x, XK_q);
            XTestFakeKeyEvent(x, key, True, 0);
            XTestFakeKeyEvent(x, key, False, 20);
        }
        XSync(x, False);
        ASSERT_EQ(finishWithin(pid, 3s), 0) << readLog();
        // The black window goes with the run.
        image = XGetImage(x, otherRoot, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        int mapped = 0;
        XQueryTree(x, otherRoot, &rootReturn, &parentReturn, &children, &count);
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            mapped += XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable;
        }
        if (children)
            XFree(children);
        if (image)
            XDestroyImage(image);
        EXPECT_EQ(mapped, 0) << "a window is left on screen 1";
    }
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 10, 10);
    XSync(x, False);
}

TEST_F(X11Run, FullScreenCoversAXineramaHeadThatSdlDoesNotList)
{
    // Xephyr with two Xinerama heads reports one RandR output: SDL sees one display.
    if (!fs::exists("/usr/bin/Xephyr"))
        GTEST_SKIP() << "Xephyr not installed";
    velmora::test::XServer nested;
    nested.start({"/usr/bin/Xephyr", "+xinerama", "-screen", "320x240", "-screen", "320x240", "-nolisten", "tcp",
                  "-noreset"},
                 {"DISPLAY=" + display});
    const std::string outer = display;
    display = nested.display;
    Display* inner = display.empty() ? nullptr : XOpenDisplay(display.c_str());
    if (!inner) {
        display = outer;
        GTEST_SKIP() << "Xephyr did not start";
    }
    const pid_t pid = start({"/s", "--no-music", "--no-exit-on-mouse-move", "--log", log()});
    display = outer;
    const bool loaded = waitForLog("OpenGL initialized");
    std::this_thread::sleep_for(300ms);
    // A window of the run over the second head, black.
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int overSecond = 0;
    XQueryTree(inner, DefaultRootWindow(inner), &rootReturn, &parentReturn, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        if (XGetWindowAttributes(inner, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.x == 320 && attributes.width == 320 && XFetchName(inner, children[i], &name) && name)
            overSecond += std::string(name) == "Velmora 3D Screensaver";
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    // A click on the second head ends the run.
    XWarpPointer(inner, None, DefaultRootWindow(inner), 0, 0, 0, 0, 480, 120);
    XTestFakeButtonEvent(inner, 1, True, 0);
    XTestFakeButtonEvent(inner, 1, False, 20);
    XSync(inner, False);
    const int status = finishWithin(pid, 3s);
    XCloseDisplay(inner);
    nested.stop();
    ASSERT_TRUE(loaded) << readLog();
    EXPECT_EQ(overSecond, 1) << "the second head is not covered";
    EXPECT_EQ(status, 0) << "a click on the second head did not end the run";
}

// The real XScreenSaver daemon with a home of its own: after --install-xscreensaver it runs the
// saver. The daemon launches nothing as root, so a root test runs it (and the install) as nobody.
class XscreensaverDaemon : public X11Run {
protected:
    void SetUp() override
    {
        X11Run::SetUp();
        if (IsSkipped())
            return;
        for (const char* tool : {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command"})
            if (!fs::exists(tool))
                GTEST_SKIP() << tool << " not installed";
        home = dir / "home";
        fs::create_directories(home);
        fs::create_directories(dir / "bin");
        fs::create_symlink(program, dir / "bin" / "velmora");
        if (::geteuid() == 0) {
            uid = gid = 65534;
            ::chmod(dir.c_str(), 0755);
            ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
            struct stat info {};
            if (::stat(program.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
                GTEST_SKIP() << "the built program cannot be run by nobody";
        }
    }

    void TearDown() override
    {
        if (daemon > 0) {
            run({"/usr/bin/xscreensaver-command", "-exit"});
            if (finishWithin(daemon, 30s) < 0)
                ADD_FAILURE() << "the daemon did not exit";
        }
        X11Run::TearDown();
    }

    // Runs the program as the daemon's user with the daemon's environment; its exit status, or
    // the pid when `wait` is false.
    int run(const std::vector<std::string>& args, bool wait = true)
    {
        velmora::test::ChildLaunch launch{args,
                                      {"DISPLAY=" + display, "HOME=" + home.string(), "XDG_CONFIG_HOME",
                                       "XSCREENSAVER_WINDOW", "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin"},
                                      (dir / "daemon.txt").string(),
                                      (dir / "daemon.txt").string()};
        launch.append = true;
        launch.user = uid;
        launch.group = gid;
        const pid_t pid = velmora::test::startChild(launch);
        return wait ? finish(pid) : pid;
    }

    // A process of the saver's program started for this home (the daemon passes HOME on).
    bool saverRunning()
    {
        const fs::path real = fs::canonical(program);
        const std::string wanted = "HOME=" + home.string();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::error_code linkError;
            if (fs::read_symlink(entry.path() / "exe", linkError) != real)
                continue;
            std::ifstream in(entry.path() / "environ", std::ios::binary);
            std::string variable;
            while (std::getline(in, variable, '\0'))
                if (variable == wanted)
                    return true;
        }
        return false;
    }

    bool waitForSaver(std::chrono::milliseconds timeout)
    {
        for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(100ms))
            if (saverRunning())
                return true;
        return false;
    }

    // xscreensaver-command, asked again while the daemon is still coming up (busy cores).
    int command(const std::vector<std::string>& argv)
    {
        int status = -1;
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(500ms))
            if ((status = run(argv)) == 0)
                break;
        return status;
    }

    std::string daemonOutput() const
    {
        std::ifstream in(dir / "daemon.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Entries of the file's programs list: lines ending in "\n" or "\n\".
    int programCount()
    {
        std::ifstream in(home / ".xscreensaver");
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\\'))
                line.pop_back();
            count += line.size() >= 2 && line.compare(line.size() - 2, 2, "\\n") == 0;
        }
        return count;
    }

    fs::path home;
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t daemon = -1;
};

TEST_F(XscreensaverDaemon, RunsTheSaverAfterTheInstallWithoutAFileOfTheUsers)
{
    ASSERT_EQ(run({program, "--install-xscreensaver"}), 0) << daemonOutput();
    const int entries = programCount();
    ASSERT_GT(entries, 1) << "the defaults' list and the entry";
    daemon = run({"/usr/bin/xscreensaver", "-no-splash"}, false);
    std::this_thread::sleep_for(1s);
    // The daemon numbers its list from 1; the entry is the last.
    ASSERT_EQ(command({"/usr/bin/xscreensaver-command", "-select", std::to_string(entries)}), 0) << daemonOutput();
    EXPECT_TRUE(waitForSaver(60s)) << daemonOutput();
}

TEST_F(XscreensaverDaemon, ActivateRunsTheSaverAddedToTheSettingsProgramsFile)
{
    // The shape xscreensaver-settings writes, with "Only One Screen Saver" and the entry after
    // the two listed ones selected (counted from 0).
    std::ofstream(home / ".xscreensaver")
        << "# XScreenSaver Preferences File\n# Written by xscreensaver-settings 6.06.\n\n"
           "mode:\t\tone\nselected:\t2\n\n"
           "programs:\t\t\t\t\t\t\t      \\\n"
           "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
           "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
           "\n\npointerHysteresis:\t10\n";
    if (uid) {
        ASSERT_EQ(::chown((home / ".xscreensaver").c_str(), uid, gid), 0);
    }
    ASSERT_EQ(run({program, "--install-xscreensaver"}), 0) << daemonOutput();
    ASSERT_EQ(programCount(), 3);
    daemon = run({"/usr/bin/xscreensaver", "-no-splash"}, false);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(command({"/usr/bin/xscreensaver-command", "-activate"}), 0) << daemonOutput();
    EXPECT_TRUE(waitForSaver(60s)) << daemonOutput();
}

}  // namespace
