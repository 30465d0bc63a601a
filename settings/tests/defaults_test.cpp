// The defaults text: line splitting, normalisation, lookups, and the shipped text.
#include <gtest/gtest.h>

#include "settings/defaults.h"
#include "settings/tests/test_support.h"

using namespace velmora::settings;

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::pair<std::string, std::string>> pairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const DefaultsEntry& e : parseDefaultsText(bytesOf(text)).entries)
        out.emplace_back(e.key, e.value);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(DefaultsText, LinesAreNormalised)
{
    struct Case {
        std::string text;
        Pairs expected;
    } cases[] = {
        {"CurrRes\t\t= 3;\tcomment\r\n", {{"currres", "3"}}},
        {"A = 1\r\nB = 2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"A = 1\rB = 2", {{"a", "1"}, {"b", "2"}}},              // a lone CR ends a line
        {"A = 1\nB = 2\r\n", {{"a", "1b=2"}}},  // a lone LF does not end a line
        {"A = 1\r\r\nB=2", {{"a", "1"}, {"b", "2"}}},              // CR, then an empty line
        {"Music = True\r\n", {{"music", "true"}}},
        // Non-ASCII bytes vanish anywhere: a Cyrillic key and value leave "=".
        {"\xCA\xEE\xEC\xEC\xE5\xED\xF2 = \xE4\xE0\r\nK=v\xFF\r\n", {{"", ""}, {"k", "v"}}},
        {"; only a comment\r\n\r\n   \t\r\n", {}},
        {"Url = HTTPS://Example.ORG/a;b\r\n", {{"url", "https://example.org/a"}}},
        {"Key =\r\n", {{"key", ""}}},
        {"a=b=c\r\n", {{"a", "b=c"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairs(c.text), c.expected) << c.text;
}

TEST(DefaultsText, LineWithoutEqualsIsKeptAndCounted)
{
    DefaultsParse p = parseDefaultsText(bytesOf("Broken Line\r\nA=1\r\nalso broken\r\n"));
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].key, "brokenline");
    EXPECT_EQ(p.entries[0].value, "brokenline");
    EXPECT_EQ(p.linesWithoutEquals, 2);
}

TEST(DefaultsText, AtMostOneHundredEntries)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    DefaultsParse p = parseDefaultsText(bytesOf(text));
    EXPECT_EQ(p.entries.size(), kMaxDefaults);
    EXPECT_EQ(p.entries.back().key, "k99");
    EXPECT_EQ(p.droppedLines, 50);
}

TEST(DefaultsText, NumberRule)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"true", 1}, {"false", 0}, {"50", 50}, {"-7", -7}, {"+8", 8}, {"12abc", 12}, {"abc", 0},
        {"", 0}, {"-", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(defaultValueToInt(text), value) << text;
}

// The shipped resource text, read into the process-wide table once.
TEST(DefaultsText, ShippedTextHasEveryKey)
{
    std::vector<std::uint8_t> bytes = testsupport::shippedResource("defaults.txt");
    const std::string raw(bytes.begin(), bytes.end());
    // CRLF lines, a first comment line and a comment after "CurrRes" in Windows-1251.
    EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1);
    EXPECT_EQ(raw[0], ';');
    EXPECT_GE(static_cast<unsigned char>(raw[2]), 0xC0u);
    std::size_t curr = raw.find("CurrRes");
    std::size_t comment = raw.find(';', curr);
    ASSERT_NE(comment, std::string::npos);
    EXPECT_LT(comment, raw.find("\r\n", curr));
    EXPECT_NE(raw.substr(comment, raw.find("\r\n", curr) - comment).find_first_of("\xC0\xE5\xF1"),
              std::string::npos);

    readDefaults(bytes);
    EXPECT_EQ(defaultText("Music"), "true");
    EXPECT_EQ(defaultText("ShowTime"), "true");
    EXPECT_EQ(defaultText("ShowFPS"), "false");
    EXPECT_EQ(defaultText("UseDktpSet"), "true");
    EXPECT_EQ(defaultText("ExitOnMouseMove"), "false");
    EXPECT_EQ(defaultText("DigClock_24H"), "false");  // upper case asks the folded table
    EXPECT_EQ(defaultInt("MusicVolume"), 50);
    EXPECT_EQ(defaultText("SFX"), "true");
    EXPECT_EQ(defaultInt("CurrRes"), 3);
    EXPECT_EQ(defaultInt("Gamma"), 3);  // the neutral gamma
    EXPECT_EQ(defaultText("main_web_site_url").rfind("https://", 0), 0u);
    EXPECT_EQ(gDefaults.entries.size(), 11u);

    // A second read does nothing.
    const std::string other = "Gamma = 1\r\n";
    readDefaults(bytesOf(other));
    EXPECT_EQ(defaultInt("Gamma"), 3);

    // A missing key: an empty value (and a message naming it on standard error).
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(defaultText("NoSuchKey"), "");
    EXPECT_EQ(defaultInt("NoSuchKey"), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: "), std::string::npos);
    EXPECT_NE(err.find("def_settings.txt (NoSuchKey)"), std::string::npos);
}

}  // namespace
