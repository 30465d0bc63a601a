// Command line of a screensaver: "/c" configure, "/p N" preview in window N, "/t" preview,
// any other switch runs full screen, no switch configures.
#include "app/command_line.h"

#include <cstddef>

namespace velmora::app {

using core::RunMode;

std::uint32_t gParentWindow = 0;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first number at or after `from`: a run of decimal digits read like the C library's
// decimal conversion, or, as window ids are printed by X tools, hexadecimal after "0x"
// (both wrapping as an unsigned 32-bit value). Nothing when there is no digit.
bool firstNumberAfter(std::string_view text, std::size_t from, std::uint32_t& out)
{
    std::size_t i = from;
    while (i < text.size() && !isDigit(text[i]))
        ++i;
    if (i >= text.size())
        return false;
    std::uint32_t value = 0;
    if (text[i] == '0' && i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0) {
        for (i += 2; i < text.size() && hexDigit(text[i]) >= 0; ++i)
            value = value * 16u + static_cast<std::uint32_t>(hexDigit(text[i]));
    } else {
        for (; i < text.size() && isDigit(text[i]); ++i)
            value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

namespace {

// Where the switch character is: the first "/" or "-" after the leading file name (a quoted
// name skipped whole, otherwise up to and past its first blank); npos when there is none.
std::size_t switchPosition(std::string_view text)
{
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '"') {
        std::size_t close = text.find('"', 1);
        pos = close == std::string_view::npos ? text.size() : close + 1;
    } else {
        std::size_t blank = text.find(' ');
        pos = blank == std::string_view::npos ? text.size() : blank + 1;
    }
    return text.find_first_of("/-", pos);
}

}  // namespace

RunMode chooseRunMode(std::string_view text, bool daemonWindow)
{
    const RunMode mode = parseCommandLine(text);
    if (mode == RunMode::Configure && daemonWindow && switchPosition(text) == std::string_view::npos)
        return RunMode::Run;
    return mode;
}

RunMode parseCommandLine(std::string_view text)
{
    const std::size_t sw = switchPosition(text);
    if (sw == std::string_view::npos)
        return RunMode::Configure;

    char letter = sw + 1 < text.size() ? text[sw + 1] : '\0';
    switch (letter) {
    case 'C':
    case 'c': {
        std::uint32_t parent = 0;
        gParentWindow = firstNumberAfter(text, sw + 2, parent) ? parent : 0;
        return RunMode::Configure;
    }
    case 'P':
    case 'p': {
        std::uint32_t parent = 0;
        if (firstNumberAfter(text, sw + 2, parent))
            gParentWindow = parent;
        return RunMode::Preview;
    }
    case 'T':
    case 't':
        return RunMode::Preview;
    default:
        return RunMode::Run;
    }
}

const char* runModeName(RunMode mode)
{
    switch (mode) {
    case RunMode::Configure: return "Configure";
    case RunMode::Preview: return "Preview";
    case RunMode::Run: return "Run";
    case RunMode::Quit: return "Quit";
    default: return "None";
    }
}

}  // namespace velmora::app
