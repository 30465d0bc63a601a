// Ogg Vorbis decoding from memory to 16-bit PCM by the player's own decoder (audio/ogg_decoder:
// signed 16-bit in the machine's byte order, interleaved, in the stream's own layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::authoring {

struct DecodedOgg {
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// False (with a reason) for bytes that are not a decodable Ogg Vorbis stream.
bool decodeOggVorbis(std::span<const std::uint8_t> bytes, DecodedOgg& out, std::string& error);

}  // namespace velmora::authoring
