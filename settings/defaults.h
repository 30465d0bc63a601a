// The default settings text (resource "CustomData" 151): key = value lines read into a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::settings {

struct DefaultsEntry {
    std::string key;    // lower case, no blanks
    std::string value;  // lower case, no blanks
};

constexpr std::size_t kMaxDefaults = 100;

struct DefaultsTable {
    std::vector<DefaultsEntry> entries;  // in the order of the text, at most kMaxDefaults
    bool read = false;                   // readDefaults has run
};

extern DefaultsTable gDefaults;

// The product web site ("main_web_site_url"), taken from the table at start-up.
extern std::string gWebSiteUrl;

// Result of parsing one defaults text.
struct DefaultsParse {
    std::vector<DefaultsEntry> entries;
    int linesWithoutEquals = 0;  // stored whole as key and value
    int droppedLines = 0;        // past kMaxDefaults
};

// Splits and normalises the text; pure, never reports.
DefaultsParse parseDefaultsText(std::span<const std::uint8_t> bytes);

// Reads resource "CustomData" 151 into gDefaults once; a second call does nothing. A line
// without "=" is reported once in a message box.
void readDefaults();
// The same from given bytes (tests, tools).
void readDefaults(std::span<const std::uint8_t> bytes);

// The value of a key (case folded), or an empty text after a message box naming the key.
std::string defaultText(std::string_view key);
// defaultText as a number: "true" 1, "false" 0, otherwise the leading decimal integer.
std::int32_t defaultInt(std::string_view key);
// The number rule of defaultInt on a value text.
std::int32_t defaultValueToInt(std::string_view value);

}  // namespace velmora::settings
