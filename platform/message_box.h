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

// Whether showMessageBox would write to standard error instead of showing a box.
bool messageBoxesToStderr();

// Windows-1251 bytes (the resource texts' comments and messages) as UTF-8.
std::string windows1251ToUtf8(std::string_view bytes);

}  // namespace velmora::platform
