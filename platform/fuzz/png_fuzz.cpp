// PNG bytes of any shape: a decoded picture or an empty one, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = velmora::platform::decodePng(std::span<const std::uint8_t>(data, size));
    if (image.width > 0 && image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        __builtin_trap();
    return 0;
}
