// libFuzzer: the UI text table, its key lookup and the about-text split.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ui_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::settings;
    std::vector<std::string> lines = parseUiText({data, size});
    if (lines.size() > kMaxUiTextLines)
        __builtin_trap();
    // Keys taken from the input itself, so that lookups also hit.
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
        const std::string& line = lines[i];
        std::string key = line.size() > 2 ? line.substr(1, line.size() - 2) : line;
        std::string text = uiText(lines, key);
        (void)splitAboutText(text);
    }
    (void)uiText(lines, "about_window_text");
    return 0;
}
