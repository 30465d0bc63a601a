// Node names of an imported file: room names in any letters turned into the safe internal names
// the scene and its media use, and the naming convention a stray node probably meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::authoring {

// The letters of a UTF-8 name in ASCII: accented Latin letters lose their accents (ü u, ß ss,
// Æ AE), Greek and Cyrillic are transliterated, any other character becomes u + its code point
// in hex, a byte that is not UTF-8 x + its value; digits, '_' and '-' stay, other ASCII signs
// become '_'.
std::string asciiLetters(std::string_view utf8);

// Internal names for rooms named `shown` (each as the file names it, distinct): a name of ASCII
// letters, digits, '_' and '-' (at most 48) stays as it is; any other gets its ASCII letters, with
// a suffix from its own bytes where they would clash with another room's name, ignoring case.
// Each result depends only on its own name and the names already safe, not on the order.
std::vector<std::string> internalRoomNames(const std::vector<std::string>& shown);

// What a node name that matches no convention probably meant ("Room hall": "room hall",
// "instnace chair": "instance chair"), or empty when it is like none of them.
std::string probableConvention(const std::string& name);

}  // namespace velmora::authoring
