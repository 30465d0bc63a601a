// Fuzz target: BMP decoding through SDL's reader from memory.
#include <cstddef>
#include <cstdint>

#include "textures/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = velmora::textures::decodeBmp({data, size});
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 3)
        __builtin_trap();
    return 0;
}
