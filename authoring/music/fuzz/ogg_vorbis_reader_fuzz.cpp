// Arbitrary bytes through the Ogg Vorbis reader: a clean failure or PCM, never a crash or an
// out-of-bounds read in the memory callbacks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "authoring/music/ogg_vorbis_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::authoring::DecodedOgg decoded;
    std::string error;
    if (velmora::authoring::decodeOggVorbis(std::span<const std::uint8_t>(data, size), decoded, error)) {
        if (decoded.channels <= 0 || decoded.samples.size() % static_cast<std::size_t>(decoded.channels) != 0)
            __builtin_trap();
    }
    return 0;
}
