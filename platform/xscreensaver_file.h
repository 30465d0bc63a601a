// Adding the saver to the programs list of XScreenSaver's per-user file, ~/.xscreensaver.
#pragma once

#include <string>

namespace velmora::platform {

// The entry added: a GL program named "Velmora" that draws into the daemon's window.
constexpr const char* kXscreensaverEntry = "  GL: \t\t\t\t\"Velmora\"  velmora -root\t\t\t    \\n";

enum class ProgramsEdit {
    Added,          // text now lists the entry
    AlreadyListed,  // a velmora line is there (enabled or not); text unchanged
    NoProgramsList, // no "programs:" resource: the daemon's built-in list is in force
    Malformed,      // a "programs:" resource that does not read as a list
};

struct ProgramsEditResult {
    ProgramsEdit outcome = ProgramsEdit::Malformed;
    std::string text;  // the whole file, with the entry added when outcome is Added
};

// Adds kXscreensaverEntry as the last entry of the "programs:" resource of `text`, keeping
// every other byte as it was.
ProgramsEditResult addToXscreensaverPrograms(const std::string& text);

// Writes `text` to `path` through a temporary file in the same folder (written, synced, given
// `mode`, renamed over the file): readers see the old file or the new one, never a part.
bool replaceFileAtomically(const std::string& path, const std::string& text, unsigned mode);

// --install-xscreensaver for the user whose home is `home`: the message for the user and the
// exit status (0 added or already there, 1 otherwise). A symbolic link is followed, and the
// file it names is the one rewritten.
struct InstallResult {
    int status = 1;
    std::string message;
};
InstallResult installIntoXscreensaver(const std::string& home);

}  // namespace velmora::platform
