// Fuzz target: the TGA decoder over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "textures/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = velmora::textures::decodeTga({data, size});
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * image->components)
        __builtin_trap();
    return 0;
}
