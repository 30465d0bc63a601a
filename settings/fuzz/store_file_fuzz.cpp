// libFuzzer: the settings store file; what parses must format and parse back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::settings;
    StoreParse p = parseStoreText({reinterpret_cast<const char*>(data), size});
    StoreParse again = parseStoreText(formatStoreText(p.values));
    if (again.values != p.values || again.malformedLines != 0)
        __builtin_trap();
    return 0;
}
