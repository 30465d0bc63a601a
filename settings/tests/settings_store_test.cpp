// The settings record against a real store file in a private XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "platform/display_info.h"
#include "settings/defaults.h"
#include "settings/registry_store.h"
#include "settings/settings.h"
#include "settings/tests/test_support.h"

using namespace velmora::settings;
using velmora::settings::testsupport::ConfigHome;
using velmora::settings::testsupport::readText;
using velmora::settings::testsupport::writeText;

namespace {

// Runs the settings record against a real store file: a test writes the file's text, load() starts
// the record afresh and reads the store, and the checks look at the record or at the text the
// store holds afterwards. Each store line is a name, "=" and an unsigned 32-bit number, and the
// colon belongs to the name. A store without a readable line counts as a first start, which
// applies the defaults and saves them, so the defaults table has to be read before the first load.
class SettingsStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { readDefaults(testsupport::shippedResource("defaults.txt")); }
    ConfigHome home;
    Settings s;
    void load()
    {
        // The record is initialised before each load, so a value from an earlier load in the same
        // test cannot pass for one read from the store.
        initSettings(s);
        loadSettings(s);
    }
};

TEST_F(SettingsStore, PathFollowsXdgConfigHome)
{
    EXPECT_EQ(storePath(), home.storeFile().string());
    // ConfigHome removes its folder by its own saved path, so changing the variable here does not
    // disturb the cleanup.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(storePath(), "/home/someone/.config/Ondrik Studio/Velmora 3D Screensaver.conf");
}

TEST_F(SettingsStore, FirstStartWritesTheDefaults)
{
    load();
    const std::string text = readText(home.storeFile());
    EXPECT_EQ(text,
              "Resolution:=3\nGamma:=3\nFps:=0\nClock:=1\nExitMM:=0\nEnable sound:=1\n"
              "Enable music:=1\nMusic volume:=50\nSound volume:=50\nUsemon:=1\nStyle24h:=0\n");
    EXPECT_FLOAT_EQ(s.masterVolume, 50.0f);
    EXPECT_FLOAT_EQ(s.gamma, 3.0f);
    // "UseDktpSet" is true: the desktop entry is in force.
    const velmora::platform::DisplaySize screen = velmora::platform::primaryDisplaySize();
    // The store keeps "Resolution:=3" while the record moves to the desktop entry: the override is
    // made in memory after the defaults are saved.
    EXPECT_EQ(s.currentMode, kDesktopMode);
    EXPECT_EQ(s.videoModes[10].width, screen.width);
    EXPECT_EQ(s.videoModes[10].height, screen.height);
    EXPECT_EQ(s.videoModes[10].bitsPerPixel, 16);
    EXPECT_GT(screen.width, 0);
    // No temporary file is left beside the store.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(home.storeFile().parent_path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsStore, SavedValuesComeBack)
{
    // Each value differs from the one a first start writes, so a default used in place of a stored
    // value would be noticed.
    writeText(home.storeFile(), "Resolution:=5\nGamma:=2\nFps:=1\nClock:=0\nExitMM:=1\n"
                                "Enable sound:=0\nEnable music:=0\nMusic volume:=7\nSound volume:=80\n"
                                "Usemon:=0\nStyle24h:=1\n");
    load();
    EXPECT_EQ(s.currentMode, 5);
    EXPECT_FLOAT_EQ(s.gamma, 2.0f);  // a hand-edited "Gamma:" of 2
    EXPECT_TRUE(s.showFps);
    EXPECT_FALSE(s.showTime);
    EXPECT_TRUE(s.exitOnMouseMove);
    EXPECT_FALSE(s.musicEnabled);
    EXPECT_FLOAT_EQ(s.musicVolume, 7.0f);
    EXPECT_FLOAT_EQ(s.masterVolume, 80.0f);
    EXPECT_FALSE(s.useDesktopMode);
    EXPECT_TRUE(s.clock24h);
    // Entry 5 of the fixed modes is 1280x1024x32.
    EXPECT_EQ(currentVideoMode(s).width, 1280);

    // 2.4 is saved truncated and loads as 2.0.
    s.gamma = 2.4f;
    saveSettings(s);
    load();
    EXPECT_FLOAT_EQ(s.gamma, 2.0f);
}

TEST_F(SettingsStore, AntialiasIsOnUntilTurnedOffAndThenKept)
{
    // A store without the value (every store written before it existed) has it on, and a save
    // leaves the eleven values as they were while it stays on.
    load();
    EXPECT_TRUE(s.antialias);
    saveSettings(s);
    EXPECT_EQ(readText(home.storeFile()).find("Antialias:"), std::string::npos);
    s.antialias = false;
    saveSettings(s);
    EXPECT_NE(readText(home.storeFile()).find("Antialias:=0\n"), std::string::npos);
    load();
    EXPECT_FALSE(s.antialias);
    s.antialias = true;
    saveSettings(s);
    load();
    EXPECT_TRUE(s.antialias);
    EXPECT_NE(readText(home.storeFile()).find("Antialias:=1\n"), std::string::npos);
}

TEST_F(SettingsStore, EveryFieldComesBackUnderItsOwnName)
{
    // Each field a value no other field and no default holds: a field saved under another's name
    // or left out of the store would come back wrong.
    load();
    s.currentMode = 6;
    s.gamma = 1;
    s.showFps = true;
    s.showTime = false;
    s.exitOnMouseMove = true;
    s.soundEnabled = false;
    s.musicEnabled = true;
    s.musicVolume = 17;
    s.masterVolume = 83;
    s.useDesktopMode = false;
    s.clock24h = true;
    s.interior = 0x12345678u;
    const Settings saved = s;
    saveSettings(s);
    EXPECT_EQ(readText(home.storeFile()),
              "Resolution:=6\nGamma:=1\nFps:=1\nClock:=0\nExitMM:=1\nEnable sound:=0\nEnable music:=1\n"
              "Music volume:=17\nSound volume:=83\nUsemon:=0\nStyle24h:=1\nInterior:=305419896\n");
    load();
    EXPECT_EQ(s.currentMode, saved.currentMode);
    EXPECT_FLOAT_EQ(s.gamma, saved.gamma);
    EXPECT_EQ(s.showFps, saved.showFps);
    EXPECT_EQ(s.showTime, saved.showTime);
    EXPECT_EQ(s.exitOnMouseMove, saved.exitOnMouseMove);
    EXPECT_EQ(s.soundEnabled, saved.soundEnabled);
    EXPECT_EQ(s.musicEnabled, saved.musicEnabled);
    EXPECT_FLOAT_EQ(s.musicVolume, saved.musicVolume);
    EXPECT_FLOAT_EQ(s.masterVolume, saved.masterVolume);
    EXPECT_EQ(s.useDesktopMode, saved.useDesktopMode);
    EXPECT_EQ(s.clock24h, saved.clock24h);
    EXPECT_EQ(s.interior, saved.interior);

    // Once chosen, the interior stays in the store when the demo house is chosen again.
    s.interior = 0;
    saveSettings(s);
    EXPECT_NE(readText(home.storeFile()).find("Interior:=0\n"), std::string::npos);
}

TEST_F(SettingsStore, DesktopModeOverridesTheSavedResolution)
{
    writeText(home.storeFile(), "Resolution:=1\nUsemon:=1\n");
    load();
    EXPECT_EQ(s.currentMode, kDesktopMode);
    // The desktop entry is given 16 bits per pixel on loading, whatever the saved resolution says.
    EXPECT_EQ(s.videoModes[10].bitsPerPixel, 16);
    EXPECT_FLOAT_EQ(s.gamma, 0.0f);  // values missing from the store read as 0
}

TEST_F(SettingsStore, UnusableResolutionFallsBackToTheDesktopEntry)
{
    // 10 is the desktop slot itself, and 11 and 19 lie beyond it. The last two do not fit a signed
    // 32-bit integer and would turn negative there, so a check against the upper bound alone would
    // let them through.
    for (const char* value : {"10", "11", "19", "4294967295", "2147483648"}) {
        writeText(home.storeFile(), std::string("Resolution:=") + value + "\nUsemon:=0\n");
        load();
        EXPECT_EQ(s.currentMode, kDesktopMode) << value;
        EXPECT_GT(currentVideoMode(s).width, 0) << value;
    }
}

TEST_F(SettingsStore, CorruptFileReadsAsMissing)
{
    // The first case states its length because it begins with a null byte, which would otherwise
    // end the string at once. The others fail on letters, on the sign, on a number above 32 bits
    // and on a missing "=".
    const std::string cases[] = {
        std::string("\x00\xff\x13garbage\n==\n", 14),
        "Resolution:=banana\n",
        "Resolution:=-1\n",
        "Resolution:=99999999999\n",
        "Resolution:\n",
    };
    for (const std::string& text : cases) {
        writeText(home.storeFile(), text);
        ::testing::internal::CaptureStderr();
        load();
        std::string err = ::testing::internal::GetCapturedStderr();
        // Treated as a first start: the defaults are applied and saved over the broken file.
        EXPECT_FLOAT_EQ(s.masterVolume, 50.0f) << text;
        EXPECT_NE(readText(home.storeFile()).find("Sound volume:=50\n"), std::string::npos);
        (void)err;
    }
}

TEST_F(SettingsStore, MalformedLinesAreSkippedAndReportedOnce)
{
    // Only "nonsense" is malformed. The CR before the line end and the blanks around names and "="
    // are accepted.
    writeText(home.storeFile(), "Resolution:=2\r\nnonsense\nGamma: = 1\n Fps:=1\n");
    ::testing::internal::CaptureStderr();
    load();
    load();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.currentMode, 2);
    EXPECT_FLOAT_EQ(s.gamma, 1.0f);
    EXPECT_TRUE(s.showFps);
    EXPECT_NE(err.find(home.storeFile().string()), std::string::npos);
    // The first and the last occurrence share a position, so the second load did not repeat the
    // message.
    EXPECT_EQ(err.find("malformed"), err.rfind("malformed"));  // once
}

TEST_F(SettingsStore, WritesKeepOtherValuesAndSingleValuesWork)
{
    writeText(home.storeFile(), "Other value:=9\nGamma:=1\n");
    writeRegistryDword("Gamma:", 4);
    writeRegistryDword("Fps:", 1);
    // "Gamma:" is replaced in its place and the new "Fps:" goes to the end, while the value the
    // program does not know is kept.
    EXPECT_EQ(readText(home.storeFile()), "Other value:=9\nGamma:=4\nFps:=1\n");
    EXPECT_EQ(readRegistryDword("Gamma:"), 4u);
    EXPECT_EQ(readRegistryDword("Missing:"), 0u);
    // readRegistryDword gives 0 for a missing value as well as for a stored 0; readRegistryValue
    // tells the two apart.
    EXPECT_FALSE(readRegistryValue("Missing:").has_value());
}

TEST_F(SettingsStore, UnwritableFolderIsReportedOnceAndTheRecordKeepsItsValues)
{
    // A file where the folder should be stops the save even for root.
    writeText(home.dir() / "Ondrik Studio", "not a folder");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeRegistryValues({{"Gamma:", 3}}));
    load();  // first start; the save fails and the record still has the defaults
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(s.masterVolume, 50.0f);
    // Two saves fail in this test, yet only the first prints a line. The reason stays available
    // through lastSaveError.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot save the settings"), std::string::npos) << err;
    EXPECT_FALSE(lastSaveError().empty());
}

TEST_F(SettingsStore, SaveRemovesTemporariesKilledSavesLeftBehind)
{
    const auto folder = home.storeFile().parent_path();
    const std::string prefix = ".Velmora 3D Screensaver.conf.";
    // The names differ in one respect each: "old123" is a stale temporary, "new456" a fresh one,
    // "longer1" has seven characters after the prefix where the others have six, and the last
    // lacks the prefix.
    for (const std::string& name : {prefix + "old123", prefix + "new456", prefix + "longer1", std::string("other.old999")})
        writeText(folder / name, "Gamma:=1\n");
    // Five minutes is old enough to count as left behind. "new456" keeps its present time and so
    // looks like a save in progress.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const std::string& name : {prefix + "old123", prefix + "longer1", std::string("other.old999")})
        std::filesystem::last_write_time(folder / name, old);
    // The cleanup is part of saving, so an ordinary write sets it off.
    ASSERT_TRUE(writeRegistryValues({{"Gamma:", 3}}));
    EXPECT_FALSE(std::filesystem::exists(folder / (prefix + "old123")));
    // A save that may still be running, and names that are not ours, stay.
    EXPECT_TRUE(std::filesystem::exists(folder / (prefix + "new456")));
    EXPECT_TRUE(std::filesystem::exists(folder / (prefix + "longer1")));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.old999"));
    EXPECT_EQ(readText(home.storeFile()), "Gamma:=3\n");
}

TEST(StoreText, ParseAndFormat)
{
    StoreParse p = parseStoreText("a:=1\nb:=2\na:=3\n\n  \nbad\n=4\nc:=4294967296\nd:=0x1\n");
    // A repeated name keeps its first place and takes its last value, so "a:" comes first with 3.
    EXPECT_EQ(p.values, (StoreValues{{"a:", 3}, {"b:", 2}}));
    // The four are "bad" without "=", the empty name, 4294967296, which is one above the largest
    // 32-bit value, and the hexadecimal number. Empty and blank lines are not counted.
    EXPECT_EQ(p.malformedLines, 4);
    EXPECT_EQ(formatStoreText(p.values), "a:=3\nb:=2\n");
}

}  // namespace
