// The default settings text: split at CR, normalised, "key=value" pairs in lower case.
#include "settings/defaults.h"

#include <climits>

#include "core/log.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace velmora::settings {

DefaultsTable gDefaults;
std::string gWebSiteUrl;

namespace {

// Windows-1251: "неправильный формат файла def_settings.txt"
constexpr const char* kBadFormatText =
    "\xED\xE5\xEF\xF0\xE0\xE2\xE8\xEB\xFC\xED\xFB\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 \xF4\xE0\xE9\xEB\xE0 "
    "def_settings.txt";
// Windows-1251: "Не найден параметр в файле def_settings.txt"
constexpr const char* kMissingKeyText =
    "\xCD\xE5 \xED\xE0\xE9\xE4\xE5\xED \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0 \xE2 \xF4\xE0\xE9\xEB\xE5 "
    "def_settings.txt";

std::string foldAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Drops every byte that is 32 or less as a signed 8-bit value (blanks, controls and all bytes
// from 128 up), cuts at the first ";" and folds A-Z to lower case.
std::string normaliseLine(std::span<const std::uint8_t> line)
{
    std::string out;
    for (std::uint8_t b : line) {
        if (static_cast<std::int8_t>(b) <= 32)
            continue;
        out += static_cast<char>(b);
    }
    std::size_t semicolon = out.find(';');
    if (semicolon != std::string::npos)
        out.resize(semicolon);
    return foldAscii(out);
}

}  // namespace

DefaultsParse parseDefaultsText(std::span<const std::uint8_t> bytes)
{
    DefaultsParse result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A line runs to the next CR; after it one CR, then one LF, are skipped.
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != 13)
            ++end;
        std::string line = normaliseLine(bytes.subspan(pos, end - pos));
        pos = end;
        if (pos < bytes.size() && bytes[pos] == 13)
            ++pos;
        if (pos < bytes.size() && bytes[pos] == 10)
            ++pos;

        if (line.empty())
            continue;
        if (result.entries.size() >= kMaxDefaults) {
            ++result.droppedLines;
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ++result.linesWithoutEquals;
            result.entries.push_back({line, line});
        } else {
            result.entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return result;
}

void readDefaults(std::span<const std::uint8_t> bytes)
{
    if (gDefaults.read)
        return;
    gDefaults.read = true;
    DefaultsParse parsed = parseDefaultsText(bytes);
    gDefaults.entries = std::move(parsed.entries);
    if (parsed.linesWithoutEquals > 0)
        platform::showMessageBox(platform::windows1251ToUtf8(kBadFormatText), "");
    if (parsed.droppedLines > 0)
        core::gLog.write("def_settings.txt: ", parsed.droppedLines, " lines past ", kMaxDefaults,
                        " entries ignored");
}

void readDefaults()
{
    readDefaults(platform::findResource("CustomData", 151));
}

std::string defaultText(std::string_view key)
{
    const std::string folded = foldAscii(key);
    for (const DefaultsEntry& entry : gDefaults.entries)
        if (entry.key == folded)
            return entry.value;
    platform::showMessageBox(platform::windows1251ToUtf8(kMissingKeyText), key);
    return {};
}

std::int32_t defaultValueToInt(std::string_view value)
{
    if (value == "true")
        return 1;
    if (value == "false")
        return 0;
    // Leading decimal integer with an optional sign; saturates instead of overflowing.
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<std::int32_t>(n);
}

std::int32_t defaultInt(std::string_view key)
{
    return defaultValueToInt(defaultText(key));
}

}  // namespace velmora::settings
