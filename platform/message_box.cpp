// Message boxes on SDL, with a standard-error fallback for headless runs and tests.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "platform/display_info.h"

namespace velmora::platform {

namespace {

bool gNoBoxes = false;

void writeToStderr(std::string_view text, std::string_view title)
{
    std::string line = "Error: " + std::string(text);
    if (!title.empty() && title != "Error")
        line += " (" + std::string(title) + ")";
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Unicode code points of Windows-1251 bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr unsigned short kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457};

}  // namespace

void reportErrorsWithoutBoxes()
{
    gNoBoxes = true;
}

bool messageBoxesToStderr()
{
    if (gNoBoxes)
        return true;
    const char* off = std::getenv("VELMORA_NO_MESSAGE_BOX");
    if (off && std::strcmp(off, "1") == 0)
        return true;
    if (gDisplayChoice.headless)
        return true;
    // In a daemon's or locker's window nobody can answer a box: it would sit under the daemon's
    // window and hold the run (and its SIGTERM) until someone found it.
    if (gDisplayChoice.daemonWindow)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x11 && *x11) && !(wayland && *wayland);
}

void showMessageBox(std::string_view text, std::string_view title)
{
    if (messageBoxesToStderr()) {
        writeToStderr(text, title);
        if (gNoBoxes)
            core::gLog.write("Error: ", std::string(text));
        return;
    }
    std::string t(text), c(title);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr) != 0)
        writeToStderr(text, title);
}

std::string windows1251ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        unsigned cp = b < 0x80 ? b : b >= 0xC0 ? 0x0410u + (b - 0xC0u) : kHighHalf[b - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace velmora::platform
