// Adding the saver to ~/.xscreensaver's programs list: the text edit on the shapes the file
// takes, and the rewrite of a real file.
#include "platform/xscreensaver_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Keeps sample preference files as strings and runs addToXscreensaverPrograms,
// programsFromDefaults and installIntoXscreensaver over them. The programs list is a single
// resource value: a backslash at the end of a line continues it, and each entry closes with a
// written \n ahead of that, so the samples carry both. The edit is checked on text alone first;
// the installer test then works on real files in a folder of its own and takes the edit's output
// as its expectation.
const std::string kHead = "# XScreenSaver Preferences File\ntimeout:\t0:10:00\n\n";
// The last entry has its \n but no continuing backslash, so one has to be put there before another
// entry can follow; kWritten ends the other way.
const std::string kList = "programs:\t\t\t\t\t\t\t      \\\n"
                          "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                          "- GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                          "  GL: \t\t\t\tflurry -root\t\t\t\t    \\n\n";
const std::string kTail = "\n\npointerHysteresis:\t10\n";
// As xscreensaver-settings 6 writes it: every entry continued, a blank line after the last.
const std::string kWritten = "programs:\t\t\t\t\t\t\t      \\\n"
                             "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                             "- GL: \t\t\t\tsquirtorus --root\t\t\t    \\n\\\n"
                             "\n\n";
const std::string kEntry = kXscreensaverEntry;

TEST(XscreensaverPrograms, EntryEndsTheListAndEverythingElseStays)
{
    // The expected texts are cut from the samples. kWritten less its last two line breaks ends on
    // a continued line, so the entry follows directly and gets a backslash of its own; kList less
    // its last line break needs a backslash before the entry and none after it.
    struct Case {
        const char* what;
        std::string text;
        ProgramsEdit outcome;
        std::string expected;  // for Added
    } cases[] = {
        {"written by the settings program", kHead + kWritten + "pointerHysteresis:\t10\n", ProgramsEdit::Added,
         kHead + kWritten.substr(0, kWritten.size() - 2) + kEntry + "\\\n\n\npointerHysteresis:\t10\n"},
        {"in the app-defaults form", kHead + kList + kTail, ProgramsEdit::Added,
         kHead + kList.substr(0, kList.size() - 1) + "\\\n" + kEntry + "\n" + kTail},
        {"list at the end of the file, no last line break", kHead + kList.substr(0, kList.size() - 1),
         ProgramsEdit::Added, kHead + kList.substr(0, kList.size() - 1) + "\\\n" + kEntry + "\n"},
        {"an empty list", kHead + "programs:\n" + kTail, ProgramsEdit::Added,
         kHead + "programs:\t\\\n" + kEntry + "\n" + kTail},
        {"velmora named outside the list only", kHead + kList + "velmora\n", ProgramsEdit::Added, ""},
        {"listed, switched off, full path",
         kHead + "programs: \\\n- GL: \"Velmora\" /usr/libexec/xscreensaver/velmora -root \\n\\\n  maze -root \\n\n",
         ProgramsEdit::AlreadyListed, ""},
        {"no list", kHead + kTail, ProgramsEdit::NoProgramsList, ""},
        {"continued past the end", kHead + "programs: \\\n  maze -root \\n\\\n", ProgramsEdit::Malformed, ""},
        {"an entry without \\n", kHead + "programs: \\\n  maze -root \\\n  qix -root \\n\n", ProgramsEdit::Malformed,
         ""},
        {"one entry on the resource line", kHead + "programs: maze -root\n", ProgramsEdit::Malformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramsEditResult result = addToXscreensaverPrograms(c.text);
        EXPECT_EQ(result.outcome, c.outcome);
        // With any other outcome the text has to come back unchanged, so a file in a form the edit
        // does not take loses nothing.
        if (c.outcome != ProgramsEdit::Added) {
            EXPECT_EQ(result.text, c.text);
            continue;
        }
        // The case that names velmora outside the list gives no expected text; its outcome and the
        // second run are still checked.
        if (!c.expected.empty()) {
            EXPECT_EQ(result.text, c.expected);
        }
        // A second run finds it.
        EXPECT_EQ(addToXscreensaverPrograms(result.text).outcome, ProgramsEdit::AlreadyListed);
    }
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, so it shows up
// as a failed comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An app-defaults file as Debian ships it: the list in the "*programs:" form among other
// resources and the xrdb guard.
const std::string kDefaults = "! XScreenSaver\n#error Do not run app-defaults files through xrdb!\n"
                              "*mode:\t\t\trandom\n*timeout:\t\t0:10:00\n\n"
                              "*programs:\t\t\t\t\t\t\t\t      \\\n"
                              "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                              "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
                              "  GL: \t\t\t\tsquirtorus --root\t\t\t    \\n\n"
                              "\n*pointerHysteresis:\t10\n";
// The list of kDefaults without the leading star, up to the line break of the first entry that is
// not continued; the blank line after it is left out.
const std::string kDefaultsList = "programs:\t\t\t\t\t\t\t\t      \\\n"
                                  "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                                  "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
                                  "  GL: \t\t\t\tsquirtorus --root\t\t\t    \\n\n";

TEST(XscreensaverPrograms, ListOfTheDefaultsInTheUsersForm)
{
    EXPECT_EQ(programsFromDefaults(kDefaults), kDefaultsList);
    // An empty string stands for no list, and also for one that breaks off on a continued line, as
    // below.
    EXPECT_EQ(programsFromDefaults("*mode: random\n"), "");
    EXPECT_EQ(programsFromDefaults("*programs: \\\n  maze --root \\n\\\n"), "") << "continued past the end";
}

// The steps build on one another: each starts from the files the one before it left, so their
// order matters.
TEST(XscreensaverPrograms, InstallRewritesTheRealFileThroughALinkAndKeepsItsMode)
{
    const fs::path home = fs::temp_directory_path() / ("velmora-xss-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "dotfiles");
    const fs::path defaults = home / "XScreenSaver";
    std::ofstream(defaults, std::ios::binary) << kDefaults;

    // No file yet: it is written with the defaults' list and the entry, readable as a new file.
    const mode_t mask = ::umask(027);
    const InstallResult absent = installIntoXscreensaver(home.string(), defaults.string());
    ::umask(mask);
    EXPECT_EQ(absent.status, 0) << absent.message;
    const std::string written = readFile(home / ".xscreensaver");
    EXPECT_EQ(written, addToXscreensaverPrograms("# XScreenSaver Preferences File\n\n" + kDefaultsList + "\n").text);
    EXPECT_NE(written.find(kEntry), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((home / ".xscreensaver").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(installIntoXscreensaver(home.string(), defaults.string()).status, 0);
    EXPECT_EQ(readFile(home / ".xscreensaver"), written) << "a second run changes nothing";
    // Removed so that the next step again starts without a file and can show that a failed install
    // leaves none behind.
    fs::remove(home / ".xscreensaver");

    // Without a readable defaults file nothing is written.
    const InstallResult noDefaults = installIntoXscreensaver(home.string(), (home / "missing").string());
    EXPECT_EQ(noDefaults.status, 1);
    EXPECT_NE(noDefaults.message.find("cannot take the programs list"), std::string::npos) << noDefaults.message;
    EXPECT_FALSE(fs::exists(home / ".xscreensaver"));

    // A dotfile kept elsewhere and linked in: the link stays and the file it names changes.
    const fs::path real = home / "dotfiles" / "xscreensaver";
    std::ofstream(real, std::ios::binary) << kHead << kList << kTail;
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, home / ".xscreensaver");
    const InstallResult added = installIntoXscreensaver(home.string(), defaults.string());
    EXPECT_EQ(added.status, 0) << added.message;
    // Renaming a new file over the link would turn it into a plain file and leave the real one as
    // it was; this check and the next catch that.
    EXPECT_TRUE(fs::is_symlink(home / ".xscreensaver"));
    EXPECT_EQ(readFile(real), addToXscreensaverPrograms(kHead + kList + kTail).text);
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // 0640 was set by hand above and differs from what the common mask 022 would give, 0644, so it
    // shows that the mode is carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const InstallResult again = installIntoXscreensaver(home.string(), defaults.string());
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.message.find("already"), std::string::npos) << again.message;
    EXPECT_EQ(readFile(real), addToXscreensaverPrograms(kHead + kList + kTail).text);

    // A file of the user's without a list: everything in it stays, and the defaults' list with
    // the entry follows it.
    std::ofstream(real, std::ios::binary | std::ios::trunc) << kHead << kTail;
    const InstallResult odd = installIntoXscreensaver(home.string(), defaults.string());
    EXPECT_EQ(odd.status, 0) << odd.message;
    // The old text, a line break, the defaults' list and another line break, all passed through
    // the edit, which adds the entry.
    EXPECT_EQ(readFile(real), addToXscreensaverPrograms(kHead + kTail + "\n" + kDefaultsList + "\n").text);

    // Nothing is left behind in the folder but the files themselves.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home / "dotfiles"))
        ++entries;
    // A temporary file left beside the real one would make this 2.
    EXPECT_EQ(entries, 1u);
    fs::remove_all(home);
}

}  // namespace
}  // namespace velmora::platform
