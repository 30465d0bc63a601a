// Node names: room names in any letters to safe internal names, and stray names to the
// convention they probably meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "authoring/importer/node_names.h"

namespace velmora::authoring {
namespace {

TEST(NodeNamesTest, LettersBecomeAscii)
{
    const std::pair<const char*, const char*> cases[] = {
        {"hall", "hall"},
        {"dining-room_2", "dining-room_2"},
        {"küche", "kuche"},
        {"Straße", "Strasse"},
        {"Ærøskøbing", "AEroskobing"},
        {"salón", "salon"},
        {"łazienka", "lazienka"},
        {"кухня", "kukhnya"},
        {"Шкаф", "Shkaf"},
        {"σαλόνι", "saloni"},
        {"台所", "u53f0u6240"},
        {"a.b!c", "a_b_c"},
        {"bad\xff" "byte", "badxffbyte"},
        {"\xc3", "xc3"},           // cut short
        {"\xc0\xaf", "xc0xaf"},    // an overlong '/'
        {"\xed\xa0\x80", "xedxa0x80"},  // a surrogate
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(want, asciiLetters(in)) << in;
}

TEST(NodeNamesTest, InternalRoomNamesAreSafeUniqueAndStable)
{
    auto safe = [](const std::string& s) {
        return !s.empty() && s.size() <= 48 && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
    };
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    struct Case {
        std::vector<std::string> shown;
        std::vector<std::string> plain;  // the names that must stay exactly as they are
    };
    const std::vector<Case> cases = {
        {{"hall", "küche", "study"}, {"hall", "kuche", "study"}},
        {{"küche", "kuche"}, {"", "kuche"}},     // the safe name keeps its own
        {{"Hall", "hall"}, {"Hall", ""}},         // media names ignore case: one of them moves
        {{"küche", "kuché"}, {"", ""}},           // the same letters: both take a suffix
        {{"台所", "кухня", "!!"}, {"u53f0u6240", "kukhnya", "__"}},
        {{std::string(60, 'a'), std::string(30, 'a') + "ä" + std::string(30, 'a')}, {"", ""}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = internalRoomNames(c.shown);
        ASSERT_EQ(c.shown.size(), names.size());
        std::set<std::string> seen;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(safe(names[i])) << c.shown[i] << " -> " << names[i];
            EXPECT_TRUE(seen.insert(lower(names[i])).second) << c.shown[i] << " -> " << names[i];
            if (!c.plain[i].empty()) {
                EXPECT_EQ(c.plain[i], names[i]) << c.shown[i];
            }
        }
        // Stable: the same names in another order map the same way.
        std::vector<std::string> reversed(c.shown.rbegin(), c.shown.rend());
        const std::vector<std::string> again = internalRoomNames(reversed);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], again[names.size() - 1 - i]) << c.shown[i];
    }
    // A name's own internal name does not change when other rooms come and go.
    EXPECT_EQ(internalRoomNames({"küche", "kuché"})[0], internalRoomNames({"küche", "kuché", "hall", "attic"})[0]);
}

TEST(NodeNamesTest, StrayNamesPointToTheConventionMeant)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Room hall", "room hall"},
        {"ROOM hall", "room hall"},
        {"room_hall", "room hall"},
        {"Room.study", "room study"},
        {"rooom hall", "room hall"},
        {"Portal hall study", "portal hall study"},
        {"protal hall study", "portal hall study"},
        {"Instance chair", "instance chair"},
        {"instnace chair", "instance chair"},
        {"instances chair", "instance chair"},
        {"emitt candle", "emit candle"},
        {"Emit  fire", "emit fire"},
        {"animodel livingplant", "animmodel livingplant"},
        {"Cube", ""},
        {"Room", ""},
        {"Plane", ""},
        {"Light", ""},
        {"Cameras", ""},
        {"Sofa big", ""},
        {"omit hall", "emit hall"},
        {"exits hall", ""},  // two letters from "emit": too far for a short word
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(want, probableConvention(name)) << name;
}

}  // namespace
}  // namespace velmora::authoring
