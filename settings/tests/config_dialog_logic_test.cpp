// The dialog procedure's effects on the settings and the controls, without a display.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/interiors.h"
#include "settings/config_dialog.h"
#include "settings/config_dialog_logic.h"
#include "settings/defaults.h"
#include "settings/registry_store.h"
#include "settings/tests/test_support.h"
#include "testing/child_process.h"

using namespace velmora::settings;
using velmora::settings::testsupport::ConfigHome;
using velmora::settings::testsupport::readText;
using velmora::settings::testsupport::writeText;

namespace {

// Each test gets its own settings record, control record and config folder. The usual path is to
// set the record, let open() fill the controls from it, change controls as a user would, pass an
// event to handleDialogEvent, then check the record, the controls, the returned outcome and the
// store file.
class DialogLogic : public ::testing::Test {
protected:
    // The defaults table is process-wide and a second read does nothing, so filling it once per
    // suite is enough. It has to be filled before a test sends RestoreDefaults.
    static void SetUpTestSuite() { readDefaults(testsupport::shippedResource("defaults.txt")); }
    void SetUp() override
    {
        // initSettings comes first because the two lines after it override its values. With
        // desktop mode off and entry 3 chosen, open() gives an enabled mode list.
        initSettings(s);
        s.useDesktopMode = false;
        s.currentMode = 3;
    }
    // Opens the dialog on the record as runConfigDialog does.
    void open() { showSettings(s, c); }
    // A click on a check box: the toolkit flips it, then the procedure runs.
    DialogOutcome click(bool DialogControls::*box, DialogEvent event)
    {
        c.*box = !(c.*box);
        return handleDialogEvent(event, c, s);
    }
    ConfigHome home;
    Settings s;
    DialogControls c;
};

TEST_F(DialogLogic, ListEntriesInOrder)
{
    // A position in this list is the number saved under "Resolution:", so reordering entries would
    // change what existing stores mean. Note that 1280x1024 comes before 1152x864.
    const auto labels = videoModeLabels();
    const char* expected[] = {"800x600x16",   "800x600x32",   "1024x768x16", "1024x768x32", "1280x1024x16",
                              "1280x1024x32", "1152x864x16", "1152x864x32", "1600x1200x16", "1600x1200x32"};
    for (int i = 0; i < kFixedVideoModes; ++i)
        EXPECT_EQ(labels[i], expected[i]);
}

TEST_F(DialogLogic, GammaRoundTripThroughTheStore)
{
    // The slider's 0 to 100 covers gamma 0 to 4, so 3.0 shows as 75, and position 60 reads back as
    // 60 * 4 / 100 = 2.4.
    s.gamma = 3.0f;
    open();
    EXPECT_EQ(c.gammaPosition, 75);
    c.gammaPosition = 60;
    DialogOutcome out = handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_TRUE(out.saved && out.quit);
    EXPECT_NEAR(s.gamma, 2.4f, 1e-5);
    // The store holds whole numbers, so 2.4 is cut to 2 while the record in memory keeps 2.4. The
    // next load therefore shows 2 / 4 * 100 = 50, not 60.
    EXPECT_NE(readText(home.storeFile()).find("Gamma:=2\n"), std::string::npos);
    Settings next;
    initSettings(next);
    loadSettings(next);
    showSettings(next, c);
    EXPECT_EQ(c.gammaPosition, 50);
}

TEST_F(DialogLogic, SlidersClampToTheirRange)
{
    s.gamma = 7.5f;
    s.masterVolume = 250.0f;
    open();
    EXPECT_EQ(c.gammaPosition, 100);
    EXPECT_EQ(c.volumePosition, 100);
    // OK computes the values from the slider positions, so the out-of-range 7.5 and 250 are
    // replaced by the range ends 4 and 100.
    handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_FLOAT_EQ(s.gamma, 4.0f);
    EXPECT_FLOAT_EQ(s.masterVolume, 100.0f);
    s.gamma = -1.0f;
    // The fraction is dropped rather than rounded: 42.9 gives position 42.
    s.masterVolume = 42.9f;
    open();
    EXPECT_EQ(c.gammaPosition, 0);
    EXPECT_EQ(c.volumePosition, 42);
}

TEST_F(DialogLogic, RestoreDefaultsSelectsTheDefaultModeInADisabledList)
{
    // These three values differ from the defaults, so the checks after the event can only pass if
    // it really replaced them.
    s.showFps = true;
    s.antialias = false;
    s.currentMode = 0;
    open();
    EXPECT_TRUE(c.modeListEnabled);
    EXPECT_FALSE(c.antialias);
    DialogOutcome out = handleDialogEvent(DialogEvent::RestoreDefaults, c, s);
    EXPECT_TRUE(out.refreshControls);
    EXPECT_FALSE(out.saved || out.quit);
    EXPECT_EQ(c.selectedMode, 3);  // "1024x768x32"
    EXPECT_FALSE(c.modeListEnabled);
    EXPECT_TRUE(c.useDesktopSettings);
    EXPECT_FALSE(c.showFps);
    EXPECT_TRUE(c.antialias);
    EXPECT_EQ(c.volumePosition, 50);
    EXPECT_EQ(c.gammaPosition, 75);
    // The desktop entry is filled only by "OK", and nothing is saved.
    EXPECT_EQ(s.videoModes[10].width, 0);
    EXPECT_FALSE(std::filesystem::exists(home.storeFile()));
}

TEST_F(DialogLogic, EnableMusicTwice)
{
    // The volume slider is enabled only while music is on, so this start value makes the first
    // click enable it and the second disable it again.
    s.musicEnabled = false;
    open();
    EXPECT_FALSE(c.volumeEnabled);
    click(&DialogControls::enableMusic, DialogEvent::EnableMusicClicked);
    EXPECT_TRUE(s.musicEnabled);
    EXPECT_TRUE(c.enableMusic);
    EXPECT_TRUE(c.volumeEnabled);
    click(&DialogControls::enableMusic, DialogEvent::EnableMusicClicked);
    EXPECT_FALSE(s.musicEnabled);
    EXPECT_FALSE(c.enableMusic);
    EXPECT_FALSE(c.volumeEnabled);
}

TEST_F(DialogLogic, ClickToggledSettingsChangeTheRecordAtOnce)
{
    open();
    EXPECT_TRUE(c.modeListEnabled);
    click(&DialogControls::useDesktopSettings, DialogEvent::UseDesktopClicked);
    EXPECT_TRUE(s.useDesktopMode);
    EXPECT_FALSE(c.modeListEnabled);
    EXPECT_TRUE(c.styleEnabled);
    // The style controls follow the clock setting: hiding the time disables them.
    click(&DialogControls::showTime, DialogEvent::ShowTimeClicked);
    EXPECT_FALSE(s.showTime);
    EXPECT_FALSE(c.styleEnabled);
}

TEST_F(DialogLogic, CancelAndCloseSaveNothing)
{
    writeText(home.storeFile(), "Resolution:=3\nFps:=0\nUsemon:=0\n");
    const std::string before = readText(home.storeFile());
    // The record is not reset between the two rounds, so the second starts from what the first
    // round's clicks left. Only the store file has to stay the same.
    for (DialogEvent end : {DialogEvent::Cancel, DialogEvent::CloseRequest}) {
        open();
        click(&DialogControls::showTime, DialogEvent::ShowTimeClicked);
        click(&DialogControls::enableMusic, DialogEvent::EnableMusicClicked);
        // Set without an event, as a pending change that only OK would read.
        c.showFps = true;
        DialogOutcome out = handleDialogEvent(end, c, s);
        EXPECT_TRUE(out.quit);
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(readText(home.storeFile()), before);
    }
}

TEST_F(DialogLogic, OkReadsEveryControl)
{
    open();
    // The controls are set directly, with no click events, so OK itself has to carry every one of
    // them into the record.
    c.selectedMode = 7;
    c.showFps = true;
    c.style24h = true;
    c.style12h = false;
    c.showTime = false;
    c.exitOnMouseMove = false;
    c.antialias = false;
    c.enableMusic = true;
    c.volumePosition = 33;
    // Neither value has a control set here. They start non-zero to show that OK overwrites them,
    // with false and 0.
    s.soundEnabled = true;
    s.musicVolume = 9.0f;
    handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_EQ(s.currentMode, 7);
    EXPECT_TRUE(s.showFps && s.clock24h && s.musicEnabled);
    EXPECT_FALSE(s.showTime || s.exitOnMouseMove || s.soundEnabled || s.antialias);
    EXPECT_FLOAT_EQ(s.masterVolume, 33.0f);
    EXPECT_FLOAT_EQ(s.musicVolume, 0.0f);
    // "Clock:" holds showTime, "Sound volume:" holds masterVolume and "Music volume:" holds
    // musicVolume. "Antialias:" appears because it was turned off, and "Interior:" is absent
    // because none was ever chosen.
    EXPECT_EQ(readText(home.storeFile()),
              "Resolution:=7\nGamma:=3\nFps:=1\nClock:=0\nExitMM:=0\nEnable sound:=0\n"
              "Enable music:=1\nMusic volume:=0\nSound volume:=33\nUsemon:=0\nStyle24h:=1\nAntialias:=0\n");
}

TEST_F(DialogLogic, OkWithDesktopOrNoSelectionStoresTheDesktopEntry)
{
    // Desktop mode in force: no entry selected, then the box cleared without picking a mode.
    s.useDesktopMode = true;
    s.currentMode = kDesktopMode;
    open();
    EXPECT_EQ(c.selectedMode, -1);
    // Clearing the box leaves selectedMode at -1, and OK treats that as the desktop entry, fills
    // in its size and saves 10.
    click(&DialogControls::useDesktopSettings, DialogEvent::UseDesktopClicked);
    handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_EQ(s.currentMode, kDesktopMode);
    EXPECT_GT(s.videoModes[10].width, 0);
    EXPECT_NE(readText(home.storeFile()).find("Resolution:=10\n"), std::string::npos);
}

TEST_F(DialogLogic, AboutAndVisitOnlyAskTheToolkit)
{
    open();
    const Settings before = s;
    DialogOutcome about = handleDialogEvent(DialogEvent::About, c, s);
    DialogOutcome visit = handleDialogEvent(DialogEvent::Visit, c, s);
    EXPECT_TRUE(about.showAbout && !about.quit);
    EXPECT_TRUE(visit.openWebSite && !visit.quit);
    EXPECT_EQ(s.gamma, before.gamma);
    EXPECT_EQ(s.showTime, before.showTime);
}

// "Visit..." starts xdg-open with the address as its one argument, no shell in between.
TEST_F(DialogLogic, InteriorListOffersTheInstalledOnes)
{
    // Two installed interiors and a folder that is none; the record names the second.
    const std::filesystem::path data = home.dir() / "data";
    // Points the interior search at this test's own folder. The variable is process-wide, so it is
    // removed at the end.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (const char* name : {"cellar", "attic"})
        writeText(data / "velmora/interiors" / name / "Models/test.bss", "");
    // Without a Models/test.bss inside, this folder must not be offered.
    std::filesystem::create_directories(data / "velmora/interiors/empty");
    s.interior = velmora::core::interiorKey("cellar");
    open();
    EXPECT_EQ(c.interiors, (std::vector<std::string>{"attic", "cellar"}));
    // Entry 0 is the demo house, so an installed interior sits one past its index in the sorted
    // list: attic is 1, cellar is 2.
    EXPECT_EQ(c.interior, 2);
    // The choice is saved by its key once made, and the demo house (entry 0) is key 0.
    c.interior = 1;
    handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_EQ(s.interior, velmora::core::interiorKey("attic"));
    EXPECT_NE(readText(home.storeFile()).find("Interior:=" + std::to_string(s.interior) + "\n"), std::string::npos);
    EXPECT_EQ(velmora::core::interiorForKey(s.interior), "attic");
    c.interior = 0;
    handleDialogEvent(DialogEvent::Ok, c, s);
    EXPECT_NE(readText(home.storeFile()).find("Interior:=0\n"), std::string::npos);
    // A chosen interior that is gone shows the demo house.
    s.interior = velmora::core::interiorKey("cellar");
    std::filesystem::remove_all(data / "velmora/interiors/cellar");
    open();
    EXPECT_EQ(c.interior, 0);
    unsetenv("XDG_DATA_HOME");
}

TEST(WebAddress, XdgOpenGetsTheAddressAsOneArgument)
{
    ConfigHome dir;  // a scratch folder for a stand-in xdg-open
    const auto bin = dir.dir() / "bin";
    const auto record = dir.dir() / "args.txt";
    writeText(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                    record.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    // A shell would end the command at the semicolon, run the touch and create "x". Passed as a
    // plain argument, the text arrives unchanged.
    int pid = openWebAddress("https://velmora.example.org/a;b$(touch${IFS}x)&c");
    ASSERT_GT(pid, 0);
    // The child writes the record file, so it must have finished before the file is read.
    velmora::test::waitChild(pid);
    EXPECT_EQ(readText(record), "[https://velmora.example.org/a;b$(touch${IFS}x)&c]\n");
    EXPECT_FALSE(std::filesystem::exists("x"));
    // Refused with -1: an empty address, one that would read as an option, schemes other than web
    // ones, and one containing a space.
    for (const char* refused : {"", "-version", "file:///etc/passwd", "javascript:alert(1)",
                                "https://a b"})
        EXPECT_EQ(openWebAddress(refused), -1) << refused;
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
