// The UI text table (resource "CustomData" 155): captions of the dialogs found by key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::settings {

constexpr std::size_t kMaxUiTextLines = 200;
constexpr std::size_t kAboutLineCount = 10;
constexpr std::size_t kAboutLinesShown = 7;

struct UiTextTable {
    std::vector<std::string> lines;  // every line of the text, comments and blanks included
    bool read = false;
};

extern UiTextTable gUiText;
extern std::array<std::string, kAboutLineCount> gAboutLines;

// Splits the text into lines (LF ends a line, CR and NUL are dropped) and folds the keys of key
// lines; at most kMaxUiTextLines lines are kept. Pure.
std::vector<std::string> parseUiText(std::span<const std::uint8_t> bytes, std::size_t* droppedLines = nullptr);

// The text of a key in `lines`, or an empty text.
std::string uiText(const std::vector<std::string>& lines, std::string_view key);
// The about text split at "%" into at most kAboutLineCount lines.
std::array<std::string, kAboutLineCount> splitAboutText(std::string_view text);

// Reads resource "CustomData" 155 into gUiText and fills gAboutLines, once.
void readUiText();
void readUiText(std::span<const std::uint8_t> bytes);

// The text of a key in gUiText, or an empty text.
std::string uiText(std::string_view key);

}  // namespace velmora::settings
