// Room names to internal names, and the conventions stray node names come closest to.
#include "authoring/importer/node_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace velmora::authoring {
namespace {

// ASCII of U+00C0..U+017F (Latin-1 letters and Latin Extended-A), '_' where there is none.
constexpr const char* kLatin =
    "A A A A A A AE C E E E E I I I I D N O O O O O x O U U U U Y TH ss a a a a a a ae c e e e e i i i i d n o o o o "
    "o _ o u u u u y th y A a A a A a C c C c C c C c D d D d E e E e E e E e E e G g G g G g G g H h H h I i I i I "
    "i I i I i IJ ij J j K k k L l L l L l L l L l N n N n N n n N n O o O o O o OE oe R r R r R r S s S s S s S s T "
    "t T t T t U u U u U u U u U u U u W w Y y Y Z z Z z Z z s";
// Cyrillic U+0430..U+044F (upper case U+0410..U+042F the same, capitalised) and Greek
// U+03B1..U+03C9 (upper case U+0391..U+03A9).
constexpr const char* kCyrillic = "a b v g d e zh z i y k l m n o p r s t u f kh ts ch sh shch _ y _ e yu ya";
constexpr const char* kGreek = "a v g d e z i th i k l m n x o p r s s t y f ch ps o";

std::vector<std::string> table(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w == "_" ? std::string() : w);
    return out;
}

std::string capitalised(std::string s)
{
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool safe(const std::string& s)
{
    if (s.empty() || s.size() > 48)
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

// The ASCII of one code point.
std::string asciiOf(std::uint32_t c)
{
    static const std::vector<std::string> latin = table(kLatin), cyrillic = table(kCyrillic), greek = table(kGreek);
    char hex[16];
    if (c < 0x80) {
        const char a = char(c);
        return std::isalnum(static_cast<unsigned char>(a)) || a == '_' || a == '-' ? std::string(1, a) : "_";
    }
    if (c >= 0xC0 && c < 0x180 && !latin[c - 0xC0].empty())
        return latin[c - 0xC0];
    if (c >= 0x430 && c < 0x450 && !cyrillic[c - 0x430].empty())
        return cyrillic[c - 0x430];
    if (c >= 0x410 && c < 0x430 && !cyrillic[c - 0x410].empty())
        return capitalised(cyrillic[c - 0x410]);
    if (c == 0x451 || c == 0x401)
        return c == 0x451 ? "e" : "E";
    if (c >= 0x3B1 && c <= 0x3C9)
        return greek[c - 0x3B1];
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return capitalised(greek[c - 0x391]);
    switch (c) {  // Greek vowels with their accent
    case 0x3AC: return "a";
    case 0x3AD: return "e";
    case 0x3AE:
    case 0x3AF: return "i";
    case 0x3CC: return "o";
    case 0x3CD: return "y";
    case 0x3CE: return "o";
    default: break;
    }
    std::snprintf(hex, sizeof hex, "u%04x", unsigned(c));
    return hex;
}

// FNV-1a of the name's bytes: a suffix that names the original, whatever the other rooms are.
std::string suffixOf(const std::string& name)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "_%06x", unsigned(h & 0xFFFFFF));
    return hex;
}

// Levenshtein distance with adjacent transpositions, for short words.
int editDistance(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string asciiLetters(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        std::uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool valid = length > 0 && i + std::size_t(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char cont = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
            valid = (cont >> 6) == 2;
            c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
        static constexpr std::array<std::uint32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= least[size_t(length)] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "x%02x", unsigned(b));
            out += hex;
            ++i;
            continue;
        }
        out += asciiOf(c);
        i += std::size_t(length);
    }
    return out;
}

std::vector<std::string> internalRoomNames(const std::vector<std::string>& shown)
{
    // The plain form of every name: itself when safe, else its ASCII letters (shortened).
    std::vector<std::string> plain(shown.size());
    std::vector<char> isSafe(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        isSafe[i] = safe(shown[i]);
        plain[i] = isSafe[i] ? shown[i] : asciiLetters(shown[i]).substr(0, 40);
        if (plain[i].empty())
            plain[i] = "room";
    }
    // A plain form is kept when no other name has the same one ignoring case; of safe names that
    // clash, the first in byte order keeps its own, and a safe name always wins over another.
    std::map<std::string, std::vector<std::size_t>> sameLetters;
    for (std::size_t i = 0; i < shown.size(); ++i)
        sameLetters[lower(plain[i])].push_back(i);
    std::vector<std::string> out(shown.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        bool keep = true;
        for (std::size_t j : sameLetters[lower(plain[i])])
            if (j != i && keep)
                keep = isSafe[i] && isSafe[j] ? shown[i] < shown[j] : isSafe[i] && !isSafe[j];
        out[i] = keep ? plain[i] : plain[i] + suffixOf(shown[i]);
    }
    // Suffixes that clash too (two names of the same hash): numbered in order, the last resort.
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::string name = out[i];
        for (int k = 2; taken.count(lower(name)); ++k)
            name = out[i] + "_" + std::to_string(k);
        out[i] = name;
        taken.insert(lower(name));
    }
    return out;
}

std::string probableConvention(const std::string& name)
{
    static const std::array<std::string, 5> keywords{"room", "portal", "instance", "emit", "animmodel"};
    // The first word, up to a space or (for "room_hall", "Room.hall") the first separator after a keyword.
    std::string head = name, rest;
    const std::size_t space = name.find(' ');
    if (space != std::string::npos) {
        head = name.substr(0, space);
        const std::size_t next = name.find_first_not_of(' ', space);
        rest = next == std::string::npos ? std::string() : name.substr(next);
    }
    std::string best;
    int bestDistance = 3;
    for (const std::string& k : keywords) {
        const std::string h = lower(head);
        std::string word = h, tail = rest;
        if (rest.empty() && h.size() > k.size() + 1 && h.compare(0, k.size(), k) == 0 &&
            (h[k.size()] == '_' || h[k.size()] == '.' || h[k.size()] == '-')) {
            word = k;
            tail = head.substr(k.size() + 1);
        }
        if (tail.empty() || word.size() > k.size() + 2)
            continue;
        const int d = word == k ? 0 : editDistance(word, k);
        const int allowed = k.size() <= 4 ? 1 : 2;
        if (d <= allowed && d < bestDistance) {
            bestDistance = d;
            best = k + " " + tail;
        }
    }
    return best;
}

}  // namespace velmora::authoring
