// libFuzzer: the defaults text parser and the number rule on its values.
#include <cstddef>
#include <cstdint>

#include "settings/defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::settings;
    DefaultsParse p = parseDefaultsText({data, size});
    if (p.entries.size() > kMaxDefaults)
        __builtin_trap();
    for (const DefaultsEntry& e : p.entries) {
        for (char c : e.key + e.value)
            if (static_cast<signed char>(c) <= 32 || c == ';' || (c >= 'A' && c <= 'Z'))
                __builtin_trap();
        (void)defaultValueToInt(e.value);
    }
    return 0;
}
