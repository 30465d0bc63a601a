// The UI text table: line splitting, key folding and matching, the about text, the shipped text.
#include <gtest/gtest.h>

#include "settings/tests/test_support.h"
#include "settings/ui_text.h"

using namespace velmora::settings;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    return parseUiText({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(UiText, SplittingAndKeyFolding)
{
    std::string nul("a\0b\r\n", 5);
    EXPECT_EQ(lines(nul), (std::vector<std::string>{"ab", ""}));
    EXPECT_EQ(lines("#Show_FPS#\r\nShow FPS"), (std::vector<std::string>{"#show_fps#", "Show FPS"}));
    // Only the characters between the first and the last are folded.
    EXPECT_EQ(lines("#ABC"), (std::vector<std::string>{"#abC"}));
    EXPECT_EQ(lines("Text LINE\r\n\r\n"), (std::vector<std::string>{"Text LINE", "", ""}));
    EXPECT_TRUE(lines("").empty());
}

TEST(UiText, KeyMatching)
{
    const std::vector<std::string> table =
        lines("--- Section ---\r\n#Show_FPS#\r\nShow FPS\r\n#ok\r\nOK short\r\n#oka#\r\nNo\r\n"
              "#cancel#xy\r\nNo either\r\n#last#");
    const std::pair<const char*, const char*> cases[] = {
        {"SHOW_FPS", "Show FPS"}, {"show_fps", "Show FPS"}, {"ok", "OK short"},
        {"cancel", ""},  // two characters after the closing "#" are too many
        {"last", ""},    // the last line can never be a key line
        {"missing", ""}, {"Section", ""},
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ(uiText(table, key), text) << key;
    // "#oka#" does not answer "ok"; the first match wins, so check the order matters.
    EXPECT_EQ(uiText(lines("#oka#\r\nwrong\r\n#ok#\r\nright"), "ok"), "right");
}

TEST(UiText, AboutTextSplitsAtPercent)
{
    auto about = splitAboutText("Name%%one%two");
    EXPECT_EQ(about[0], "Name");
    EXPECT_EQ(about[1], "");
    EXPECT_EQ(about[2], "one");
    EXPECT_EQ(about[3], "two");
    EXPECT_EQ(about[4], "");
    // Past ten lines the rest is left out instead of overrunning the capacity.
    auto many = splitAboutText("0%1%2%3%4%5%6%7%8%9%10%11");
    EXPECT_EQ(many[9], "9");
}

TEST(UiText, AtMostTwoHundredLines)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    std::size_t dropped = 0;
    auto table = parseUiText({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &dropped);
    EXPECT_EQ(table.size(), kMaxUiTextLines);
    EXPECT_EQ(dropped, 51u);  // 250 lines and the empty one after the last line end
}

TEST(UiText, ShippedTableAnswersEveryKey)
{
    std::vector<std::uint8_t> bytes = testsupport::shippedResource("uitext.txt");
    const std::string raw(bytes.begin(), bytes.end());
    for (const char* keyLine : {"#Show_FPS#", "#Show_time#", "#Exit_on_mouse_move#", "#About#", "#OK#", "#Cancel#"})
        EXPECT_NE(raw.find(std::string(keyLine) + "\r\n"), std::string::npos) << keyLine;
    EXPECT_NE(raw.find("-- \xCF"), std::string::npos);  // a Windows-1251 section title

    readUiText(bytes);
    const std::pair<const char*, const char*> keys[] = {
        {"screensaver_configuration", "Velmora 3D Screensaver Configuration"},
        {"video_mode_selection", "Video Mode"},
        {"use_desktop_settings", "Use Desktop Settings"},
        {"sound_control", "Sound Control"},
        {"master_volume:", "Volume"},
        {"enable_music", "Enable Music"},
        {"graphics", "Graphics"},
        {"gamma_control:", "Gamma Control:"},
        {"products", "Products"},
        {"visit_our_official_web-site_for_more_great_3D_screensavers",
         "Visit our official web-site for more great 3D screensavers"},
        {"misc_options", "Misc Options"},
        {"show_time", "Show Time"},
        {"show_fps", "Show FPS"},
        {"12h_style", "12h format"},
        {"24h_style", "24h format"},
        {"exit_on_mouse_move", "Exit on Mouse Move"},
        {"restore_defaults", "Restore Defaults"},
        {"visit...", "Visit..."},
        {"about", "About"},
        {"ok", "OK"},
        {"cancel", "Cancel"},
    };
    for (const auto& [key, text] : keys)
        EXPECT_EQ(uiText(key), text) << key;
    EXPECT_EQ(gAboutLines[0], "Velmora 3D Screensaver");
    EXPECT_EQ(gAboutLines[1], "");
    for (std::size_t i = 2; i < kAboutLinesShown; ++i)
        EXPECT_FALSE(gAboutLines[i].empty()) << i;
    for (std::size_t i = kAboutLinesShown; i < kAboutLineCount; ++i)
        EXPECT_TRUE(gAboutLines[i].empty()) << i;
}

}  // namespace
