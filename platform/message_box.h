// Message boxes without an owner window: an OK button, the call returns when it is dismissed.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// Shows `text` (UTF-8) in a message box titled `title`. With no display (headless run, no X or
// Wayland display), in a daemon's window (-root, -window-id, XSCREENSAVER_WINDOW), when the box
// cannot be shown, or with VELMORA_NO_MESSAGE_BOX=1, the text goes to standard error as
// "Error: TEXT" instead and the call returns as if OK was pressed.
void showMessageBox(std::string_view text, std::string_view title = "Error");

// From now on every message of the process goes to standard error and to the log, never into a
// box: in a saver run nobody is there to answer a modal box, which would hold the run and its
// SIGTERM (and a box over a compositor's full-screen window may never be seen).
void reportErrorsWithoutBoxes();

// Whether showMessageBox would write to standard error instead of showing a box.
bool messageBoxesToStderr();

// Windows-1251 bytes (the resource texts' comments and messages) as UTF-8.
std::string windows1251ToUtf8(std::string_view bytes);

}  // namespace velmora::platform
