// The real GTK dialog on a private Xvfb server, driven by pointer clicks through XTEST.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/run_mode.h"
#include "platform/display_info.h"
#include "platform/resources.h"
#include "settings/config_dialog_gtk.h"
#include "settings/defaults.h"
#include "settings/settings.h"
#include "settings/tests/test_support.h"
#include "settings/ui_text.h"
#include "testing/child_process.h"
#include "testing/programs.h"

// X11 last: its macros (None, Status) clash with ordinary names.
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

using namespace velmora;
using namespace velmora::settings;
using velmora::settings::testsupport::ConfigHome;
using velmora::settings::testsupport::readText;
using velmora::settings::testsupport::writeText;

namespace {

// One server for the whole suite. Its pid tells SetUp whether to skip, and its display name is
// handed to the program started in the last test.
velmora::test::XServer gXvfb;

// Starts Xvfb on a free display number and points DISPLAY at it.
bool startXvfb()
{
    if (!gXvfb.startXvfb("1280x1024x24"))
        return false;
    setenv("DISPLAY", gXvfb.display.c_str(), 1);
    // With a Wayland display in the environment GTK could choose that backend, while the gdk_x11
    // calls and XTEST clicks below need X11.
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

// Whether a top-level window of the X server has this title.
bool topLevelWindowTitled(const std::string& display, const std::string& title)
{
    // Opens a connection of its own, so it can look for windows of another process. Only direct
    // children of the root are examined, which is where a top-level window sits when no window
    // manager reparents it.
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(x, children[i], &name) && name) {
                found = title == name;
                XFree(name);
            }
        }
        // The child list, like each name above, is allocated by Xlib and must go back through
        // XFree.
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return found;
}

// Lets the X server and GTK handle everything sent so far (clicks, maps, redraws).
void settle()
{
    // XSync waits until the server has processed every request sent, so the resulting events are
    // queued before the loop below drains them. False keeps those events; True would discard them.
    XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Starts the X server and reads the texts once per suite. Each test then writes its own store and
// hands runDialog a list of steps, which run from a timer inside the dialog's main loop. A click
// made in one step is checked in the next, after its events have been handled.
class ConfigDialogGtk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);  // a message box would wait for a click
        if (!startXvfb())
            return;
        // The texts embedded in this test program, as the saver reads them.
        readDefaults();
        readUiText();
        // defaultText searches the table that readDefaults fills, so this has to come after it.
        gWebSiteUrl = defaultText("main_web_site_url");
    }
    static void TearDownTestSuite()
    {
        gXvfb.stop();
    }
    void SetUp() override
    {
        // A failed start in SetUpTestSuite only returns early; the skip happens here, for each
        // test in turn.
        if (gXvfb.pid <= 0)
            GTEST_SKIP() << "Xvfb is not installed; the GTK dialog test needs an X server";
    }

    // Opens the dialog on the settings loaded from the store and runs `steps` one after the
    // other, 300 ms apart, once it is on screen. Fails (and ends the dialog) after 20 s.
    void runDialog(std::vector<std::function<void(ConfigDialogUi&)>> steps)
    {
        // gSettings is shared by all tests, and loadSettings does not set the fixed video modes,
        // so the record is reset first.
        initSettings();
        loadSettings();
        // The previous dialog left Quit here, and the step timer stops as soon as the mode is not
        // Configure.
        core::gRunMode = core::RunMode::Configure;
        // The state both timers share. It lives on this stack frame, so neither timer may outlive
        // the function.
        struct Driver {
            std::vector<std::function<void(ConfigDialogUi&)>> steps;
            std::size_t next = 0;
            ConfigDialogUi* ui = nullptr;
            bool timedOut = false;
        } driver{std::move(steps)};
        guint stepTimer = 0, watchdog = 0;
        bool ran = runConfigDialog(core::gRunMode, [&](ConfigDialogUi& ui) {
            driver.ui = &ui;
            // g_timeout_add takes a plain C function pointer, so the lambda captures nothing and
            // gets the driver through the data pointer.
            stepTimer = g_timeout_add(300, [](gpointer data) -> gboolean {
                auto* d = static_cast<Driver*>(data);
                // Ends the timer when the dialog has ended or the steps have run out. If the last
                // step does not end the dialog, the watchdog does.
                if (core::gRunMode != core::RunMode::Configure || d->next >= d->steps.size())
                    return G_SOURCE_REMOVE;
                // This runs the main loop from inside a timer callback. GLib does not dispatch a
                // source again while its own callback is running, so steps cannot nest.
                settle();
                if (!gtk_widget_get_mapped(d->ui->window))
                    return G_SOURCE_CONTINUE;  // a busy X server: try again on the next tick
                // The index moves on before the step's body runs, so each step is run once.
                d->steps[d->next++](*d->ui);
                settle();
                return G_SOURCE_CONTINUE;
            }, &driver);
            // Setting Quit ends the dialog because gRunMode is the very variable passed to
            // runConfigDialog. timedOut is what separates this from a normal end, which leaves
            // Quit as well.
            watchdog = g_timeout_add(20000, [](gpointer data) -> gboolean {
                static_cast<Driver*>(data)->timedOut = true;
                core::gRunMode = core::RunMode::Quit;
                return G_SOURCE_REMOVE;
            }, &driver);
        });
        // A timer that returned G_SOURCE_REMOVE is already gone, and g_source_remove complains
        // about an unknown id, hence the lookup first. The id stays 0 if the hook was never
        // called.
        if (stepTimer && g_main_context_find_source_by_id(nullptr, stepTimer))
            g_source_remove(stepTimer);
        if (watchdog && g_main_context_find_source_by_id(nullptr, watchdog))
            g_source_remove(watchdog);
        // A fatal assertion returns from runDialog only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(ran);
        EXPECT_FALSE(driver.timedOut) << "the dialog did not end";
    }
};

// A real pointer click in the middle of the widget, through the X server.
void click(GtkWidget* widget)
{
    // Turns the widget's centre into screen coordinates in two moves. For an 80x20 widget at (100,
    // 200) in a window whose origin is (300, 50), the centre (40, 10) becomes (140, 210) in the
    // window and (440, 260) on the screen.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // The pointer has to arrive before the button goes down, as the server delivers the press to
    // the window under it. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(dpy, -1, ox + x, oy + y, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 20);
    // Only sends the requests. The widget changes later, when settle runs, so a step cannot check
    // its own click.
    XFlush(dpy);
}

// A real key press and release through the X server, to the window that has the focus.
void pressKey(KeySym key)
{
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // XTEST takes the key codes of the server's keyboard map, not key symbols.
    const KeyCode code = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 10);
    XFlush(dpy);
}

// Saves a window as the X server shows it.
bool saveWindow(GtkWidget* window, const std::string& path)
{
    GdkWindow* w = gtk_widget_get_window(window);
    int width = gdk_window_get_width(w), height = gdk_window_get_height(w);
    // Reads the pixels back from the window, so it must be on screen by now. The pixbuf belongs to
    // the caller and is released below, whether or not the save succeeded.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(w, 0, 0, width, height);
    if (!pixbuf)
        return false;
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return ok;
}

// Every control gets at least its minimum size and lies inside the dialog.
void expectNothingClipped(GtkWidget* fixed)
{
    const int width = gtk_widget_get_allocated_width(fixed), height = gtk_widget_get_allocated_height(fixed);
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* child = GTK_WIDGET(l->data);
        GtkAllocation a;
        gtk_widget_get_allocation(child, &a);
        int minW = 0, minH = 0;
        gtk_widget_get_preferred_width(child, &minW, nullptr);
        gtk_widget_get_preferred_height(child, &minH, nullptr);
        // Used only to tell in a failure message which control it was: the label for buttons, the
        // type name for the rest.
        const char* name = GTK_IS_BUTTON(child) ? gtk_button_get_label(GTK_BUTTON(child)) : G_OBJECT_TYPE_NAME(child);
        EXPECT_GE(a.width, minW) << name;
        EXPECT_GE(a.height, minH) << name;
        EXPECT_GE(a.x, 0) << name;
        EXPECT_GE(a.y, 0) << name;
        EXPECT_LE(a.x + a.width, width) << name;
        EXPECT_LE(a.y + a.height, height) << name;
    }
    // The list is a copy owned by the caller, but the widgets in it still belong to the container,
    // so only the list is freed.
    g_list_free(children);
}

// The picture resource, when the build carries it, is shown at its own size.
void expectPicture(GtkWidget* picture, int id, int width, int height)
{
    if (velmora::platform::findResource("Picture", id).empty()) {
        EXPECT_TRUE(GTK_IS_DRAWING_AREA(picture));  // the empty sunken box
        return;
    }
    // Fatal, because the pixbuf query below is valid only on a GtkImage.
    ASSERT_TRUE(GTK_IS_IMAGE(picture)) << "picture " << id << " did not decode";
    GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(picture));
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), width);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), height);
}

TEST_F(ConfigDialogGtk, ShowFpsThenOkSavesIt)
{
    ConfigHome home;
    writeText(home.storeFile(), "Resolution:=3\nGamma:=3\nFps:=0\nClock:=1\nExitMM:=1\nEnable sound:=0\n"
                                "Enable music:=1\nMusic volume:=50\nSound volume:=40\nUsemon:=0\nStyle24h:=0\n");
    // Starts as the opposite of what is expected, so the check after the dialog also fails if the
    // step never ran.
    bool fpsShownBefore = true;
    runDialog({
        [&](ConfigDialogUi& ui) {
            fpsShownBefore = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showFps));
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ui.modeList)), 3);
            // The stored gamma 3 times 25 gives slider position 75.
            EXPECT_EQ(static_cast<int>(gtk_range_get_value(GTK_RANGE(ui.gamma))), 75);
            EXPECT_EQ(static_cast<int>(gtk_range_get_value(GTK_RANGE(ui.volume))), 40);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui.window)), "Velmora 3D Screensaver Configuration");
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.about)), "About...");
            expectNothingClipped(ui.fixed);
            click(ui.showFps);
        },
        [&](ConfigDialogUi& ui) {
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showFps)));
            click(ui.ok);
        },
    });
    EXPECT_FALSE(fpsShownBefore);
    const std::string store = readText(home.storeFile());
    // The clicked box is saved, and the two values below show that untouched settings survive the
    // trip from store to controls and back.
    EXPECT_NE(store.find("Fps:=1\n"), std::string::npos) << store;
    EXPECT_NE(store.find("Resolution:=3\n"), std::string::npos) << store;
    EXPECT_NE(store.find("Sound volume:=40\n"), std::string::npos) << store;
    EXPECT_EQ(core::gRunMode, core::RunMode::Quit);
}

// The anti-aliasing box shows the stored choice (on while the store does not hold one) and
// "OK" keeps what it was clicked to.
TEST_F(ConfigDialogGtk, AntialiasBoxShowsAndSavesTheChoice)
{
    // The first case has no Antialias line, which reads as on; the click turns it off, and 0 is
    // written because it differs from the unset value 1. In the second the click gives 1, equal to
    // the unset value, and it is written only because the store already holds the name.
    const struct {
        const char* stored;  // the store's Antialias line, or none
        bool shownBefore;
        const char* saved;
    } cases[] = {
        {"", true, "Antialias:=0\n"},
        {"Antialias:=0\n", false, "Antialias:=1\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stored);
        ConfigHome home;
        writeText(home.storeFile(), std::string("Resolution:=3\nFps:=0\nUsemon:=0\n") + k.stored);
        // Set to the wrong answer first, so a step that never ran is noticed.
        bool shownBefore = !k.shownBefore;
        runDialog({
            [&](ConfigDialogUi& ui) {
                shownBefore = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.antialias));
                expectNothingClipped(ui.fixed);
                click(ui.antialias);
            },
            [&](ConfigDialogUi& ui) {
                EXPECT_NE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.antialias)), k.shownBefore);
                click(ui.ok);
            },
        });
        EXPECT_EQ(shownBefore, k.shownBefore);
        const std::string store = readText(home.storeFile());
        EXPECT_NE(store.find(k.saved), std::string::npos) << store;
        EXPECT_EQ(gSettings.antialias, !k.shownBefore);
    }
}

TEST_F(ConfigDialogGtk, DesktopEntryTakesTheScreenSize)
{
    ConfigHome home;
    const velmora::platform::DisplaySize size = velmora::platform::primaryDisplaySize();
    EXPECT_EQ(size.width, 1280);  // the Xvfb screen
    EXPECT_EQ(size.height, 1024);
    Settings s;
    initSettings(s);
    // The defaults are applied and saved, then resolveVideoMode fills entry 10 from the screen,
    // which is where the sizes checked below come from.
    loadSettings(s);  // first start: "UseDktpSet" is true
    EXPECT_EQ(s.currentMode, kDesktopMode);
    EXPECT_EQ(s.videoModes[kDesktopMode].width, 1280);
    EXPECT_EQ(s.videoModes[kDesktopMode].height, 1024);
}

TEST_F(ConfigDialogGtk, CancelLeavesTheStoreUnchanged)
{
    ConfigHome home;
    writeText(home.storeFile(), "Resolution:=1\nGamma:=2\nFps:=0\nClock:=1\nExitMM:=1\nEnable sound:=0\n"
                                "Enable music:=0\nMusic volume:=50\nSound volume:=50\nUsemon:=0\nStyle24h:=0\n");
    const std::string before = readText(home.storeFile());
    runDialog({
        [](ConfigDialogUi& ui) { click(ui.showFps); },
        [](ConfigDialogUi& ui) {
            // The store has music off, so the volume slider starts disabled; the click on the
            // music box enables it by the next step.
            EXPECT_FALSE(gtk_widget_get_sensitive(ui.volume));
            click(ui.enableMusic);  // changes the record at once, but only in memory
        },
        [](ConfigDialogUi& ui) {
            EXPECT_TRUE(gtk_widget_get_sensitive(ui.volume));
            EXPECT_TRUE(gSettings.musicEnabled);
            click(ui.cancel);
        },
    });
    EXPECT_EQ(readText(home.storeFile()), before);
}

TEST_F(ConfigDialogGtk, EnterAndEscapeDoNotEndTheDialog)
{
    ConfigHome home;
    // Names left out read as their unset values. The "Resolution:" line matters: without it
    // loading would count as a first start and write the store itself, and the final comparison
    // would fail.
    writeText(home.storeFile(), "Resolution:=1\nClock:=1\nUsemon:=0\n");
    const std::string before = readText(home.storeFile());
    bool timeShown = false;
    runDialog({
        [&](ConfigDialogUi& ui) {
            // "Show time" changes the record at the moment it is pressed: Enter must not press it.
            timeShown = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showTime));
            EXPECT_EQ(gSettings.showTime, timeShown);
            gtk_widget_grab_focus(ui.showTime);
            pressKey(XK_Return);
        },
        [&](ConfigDialogUi& ui) {
            EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showTime)), timeShown);
            EXPECT_EQ(gSettings.showTime, timeShown);
            pressKey(XK_Tab);  // the focus still moves, for keyboard users
        },
        [&](ConfigDialogUi& ui) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(ui.window));
            EXPECT_NE(focus, nullptr);
            EXPECT_NE(focus, ui.showTime);
            // With the focus on OK, an Enter that got through would save and end the dialog, so
            // this is the strictest place to try the keys.
            gtk_widget_grab_focus(ui.ok);
            for (KeySym key : {XK_KP_Enter, XK_Return, XK_Escape})
                pressKey(key);
        },
        [&](ConfigDialogUi& ui) {
            // Still Configure means that none of the three keys sent in the previous step closed
            // the dialog.
            EXPECT_EQ(core::gRunMode, core::RunMode::Configure) << "a key ended the dialog";
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(ui.window)), ui.ok);
            EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showTime)), timeShown);
            click(ui.cancel);
        },
    });
    EXPECT_EQ(readText(home.storeFile()), before);
}

TEST_F(ConfigDialogGtk, RestoreDefaultsAndAboutBox)
{
    ConfigHome home;
    // Mode 0, gamma 1 and the frame rate on all differ from the defaults, so each check after the
    // restore sees a real change.
    writeText(home.storeFile(), "Resolution:=0\nGamma:=1\nFps:=1\nUsemon:=0\nClock:=1\n");
    const char* shots = std::getenv("VELMORA_DIALOG_SHOTS");  // where to keep screenshots
    const std::string dir = shots ? shots : home.dir().string();
    runDialog({
        [&](ConfigDialogUi& ui) {
            expectPicture(ui.picture, 2081, 208, 150);
            click(ui.restoreDefaults);
        },
        [&](ConfigDialogUi& ui) {
            // Entry 3 stays selected although the list is disabled: applyDefaults sets the desktop
            // flag but does not fill the desktop entry, so currentMode is still a list index.
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(ui.modeList)), 3);
            EXPECT_FALSE(gtk_widget_get_sensitive(ui.modeList));
            EXPECT_EQ(static_cast<int>(gtk_range_get_value(GTK_RANGE(ui.gamma))), 75);
            EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.showFps)));
            EXPECT_TRUE(saveWindow(ui.window, dir + "/config_dialog.png"));  // the shipped defaults
            click(ui.about);
        },
        [&](ConfigDialogUi& ui) {
            // Fatal for this step only: the lambda returns, and the next step still runs and
            // cancels the dialog.
            ASSERT_TRUE(gtk_widget_get_visible(ui.aboutWindow));
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui.aboutWindow)), "About");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ui.aboutLines[0])), "Velmora 3D Screensaver");
            // The second line is an empty spacer; the five after it must carry text.
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ui.aboutLines[1])), "");
            for (int i = 2; i < 7; ++i)
                EXPECT_STRNE(gtk_label_get_text(GTK_LABEL(ui.aboutLines[i])), "");
            expectPicture(ui.aboutPicture, 701, 70, 70);
            EXPECT_TRUE(saveWindow(ui.aboutWindow, dir + "/about_box.png"));
            click(ui.aboutOk);
        },
        [](ConfigDialogUi& ui) {
            // The box is hidden rather than destroyed, so its widget can still be queried here.
            EXPECT_FALSE(gtk_widget_get_visible(ui.aboutWindow));
            click(ui.cancel);
        },
    });
    // Restore Defaults saved nothing.
    EXPECT_EQ(readText(home.storeFile()), "Resolution:=0\nGamma:=1\nFps:=1\nUsemon:=0\nClock:=1\n");
    EXPECT_FALSE(readText(dir + "/config_dialog.png").empty());
}

// The program itself: no run links GTK before main, and the configuration mode loads the
// dialog from its module and shows it.
TEST_F(ConfigDialogGtk, TheProgramLoadsTheDialogOnlyForItsConfigurationMode)
{
    const std::string exe = test::saverProgram();
    if (exe.empty())
        GTEST_SKIP() << "the program is not built in this configuration";
    test::ChildLaunch list;
    list.argv = {exe, "--version"};
    // With this variable set the loader prints the libraries and exits without running the
    // program, so the list holds what is linked, not what is loaded later on demand.
    list.environment = {"LD_TRACE_LOADED_OBJECTS=1"};  // the dynamic loader lists what it maps
    const test::ChildOutput loaded = test::runChildCaptured(list);
    EXPECT_EQ(loaded.status, 0);
    // Shows that the listing is a real one; without it the missing GTK entry below could come from
    // empty output.
    EXPECT_NE(loaded.out.find("libSDL2-2.0"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("libgtk-3"), std::string::npos) << loaded.out;

    ConfigHome home;
    const std::string errors = (home.dir() / "errors.txt").string();
    test::ChildLaunch dialog;
    dialog.argv = {exe, "/c"};
    // The child gets this test's store folder and the private server, so it touches neither the
    // user's settings nor the user's screen.
    dialog.environment = {"XDG_CONFIG_HOME=" + home.dir().string(), "DISPLAY=" + gXvfb.display, "WAYLAND_DISPLAY"};
    dialog.errors = errors;
    const pid_t pid = test::startChild(dialog);
    ASSERT_GT(pid, 0);
    bool shown = false;
    std::optional<int> ended;
    // 600 rounds of 100 ms make the 60 s. The loop stops early once the window appears or the
    // child exits.
    for (int i = 0; i < 600 && !shown && !ended; ++i) {  // up to 60 s on busy cores
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = topLevelWindowTitled(gXvfb.display, "Velmora 3D Screensaver Configuration");
        ended = test::pollChild(pid);
    }
    std::stringstream maps;
    // Has to be read while the child is alive, before it is stopped below, because its /proc entry
    // goes away with it.
    maps << std::ifstream("/proc/" + std::to_string(pid) + "/maps").rdbuf();
    if (!ended)
        test::stopChild(pid, std::chrono::seconds(10));
    EXPECT_TRUE(shown) << readText(errors);
    // An exit counts as a failure even if the window was seen, as the dialog should stay open
    // until it is stopped.
    EXPECT_FALSE(ended) << "the dialog ended by itself, status " << ended.value_or(-1) << ": " << readText(errors);
    EXPECT_NE(maps.str().find("velmora-dialog.so"), std::string::npos) << maps.str();
}

}  // namespace
