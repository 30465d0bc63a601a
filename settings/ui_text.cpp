// The UI text table: "#key#" lines, each followed by its text.
#include "settings/ui_text.h"

#include "core/log.h"
#include "platform/resources.h"

namespace velmora::settings {

// Empty until readUiText fills it, so a lookup by key alone before that gives an empty text.
UiTextTable gUiText;
std::array<std::string, kAboutLineCount> gAboutLines;

namespace {

// Folds A to Z only, whatever the locale; bytes from 0x80 up, such as Windows-1251 letters, stay
// as they are.
char foldChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<std::string> parseUiText(std::span<const std::uint8_t> bytes, std::size_t* droppedLines)
{
    std::vector<std::string> lines;
    std::size_t dropped = 0;
    std::string line;
    auto finish = [&] {
        // Key lines: fold the characters between the first and the last.
        if (line.size() > 2 && line[0] == '#')
            for (std::size_t i = 1; i + 1 < line.size(); ++i)
                line[i] = foldChar(line[i]);
        if (lines.size() < kMaxUiTextLines)
            lines.push_back(std::move(line));
        else
            ++dropped;
        // The line was moved from only if it was kept; clearing it gives both paths an empty
        // start.
        line.clear();
    };
    for (std::uint8_t b : bytes) {
        if (b == 10)
            finish();
        else if (b != 13 && b != 0)
            line += static_cast<char>(b);
    }
    // Text that ends in a line end therefore gains one empty last line; only empty data gives no
    // lines at all.
    if (!bytes.empty())
        finish();  // the last line ends at the end of the data
    if (droppedLines)
        *droppedLines = dropped;
    return lines;
}

std::string uiText(const std::vector<std::string>& lines, std::string_view key)
{
    std::string folded(key);
    for (char& c : folded)
        c = foldChar(c);
    // Stops one line early because a match answers with the line after it; writing i + 1 also
    // keeps an empty table from wrapping the bound.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] != '#')
            continue;
        if (line.compare(1, folded.size(), folded) != 0 || line.size() < 1 + folded.size())
            continue;
        std::size_t a = line.size(), b = folded.size();
        // Leaves room for the two "#": for "ok", "#ok#" gives 4 - 2 = 2 and matches, while "#oka#"
        // gives 5 - 2 = 3 and is passed over.
        if ((a > b ? a - b : b - a) <= 2)
            return lines[i + 1];
    }
    return {};
}

std::array<std::string, kAboutLineCount> splitAboutText(std::string_view text)
{
    std::array<std::string, kAboutLineCount> out;
    std::size_t current = 0;
    for (char c : text) {
        if (c == '%') {
            ++current;
            if (current >= kAboutLineCount)
                break;  // lines past the capacity are left out
            continue;
        }
        out[current] += c;
    }
    return out;
}

void readUiText(std::span<const std::uint8_t> bytes)
{
    if (gUiText.read)
        return;
    // Set whatever the data holds, so later calls change nothing, even after empty bytes.
    gUiText.read = true;
    std::size_t dropped = 0;
    gUiText.lines = parseUiText(bytes, &dropped);
    if (dropped > 0)
        core::gLog.write("UI text: ", dropped, " lines past ", kMaxUiTextLines, " ignored");
    // Must follow the assignment of gUiText.lines, which this lookup searches.
    gAboutLines = splitAboutText(uiText("about_window_text"));
}

void readUiText()
{
    readUiText(platform::findResource("CustomData", 155));
}

std::string uiText(std::string_view key)
{
    return uiText(gUiText.lines, key);
}

}  // namespace velmora::settings
