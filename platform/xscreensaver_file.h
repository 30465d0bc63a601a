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

// Where Debian's xscreensaver keeps its defaults, the programs list of new users included.
constexpr const char* kXscreensaverDefaults = "/etc/X11/app-defaults/XScreenSaver";

// The "programs:" resource of an app-defaults text ("*programs:" and its continued lines) as
// it stands in a user's file: "programs:" and the same entries. Empty when there is none.
std::string programsFromDefaults(const std::string& defaultsText);

// --install-xscreensaver for the user whose home is `home`: the message for the user and the
// exit status (0 added or already there, 1 otherwise). A symbolic link is followed, and the
// file it names is the one rewritten. Where the file is missing, or has no programs list (the
// daemon then uses the one of its defaults), the list of the defaults file `defaults` is
// written into it, with the entry added, as xscreensaver-settings would write it.
struct InstallResult {
    int status = 1;
    std::string message;
};
InstallResult installIntoXscreensaver(const std::string& home,
                                      const std::string& defaults = kXscreensaverDefaults);

}  // namespace velmora::platform
