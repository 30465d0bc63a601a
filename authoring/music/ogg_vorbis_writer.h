// Ogg Vorbis encoding of interleaved float PCM (libvorbis), byte-identical for identical input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::authoring {

struct OggVorbisOptions {
    int channels = 2;
    int sampleRate = 44100;
    float quality = 0.3f;             // libvorbis VBR quality, -0.1 to 1.0
    std::uint32_t serial = 0x564c4d31;  // fixed stream serial number: same input, same bytes
    std::vector<std::pair<std::string, std::string>> tags;  // Vorbis comments
};

// Encodes `frames` frames of interleaved samples in -1..1. Returns no bytes when libvorbis
// refuses the parameters.
std::vector<std::uint8_t> encodeOggVorbis(const float* interleaved, std::size_t frames,
                                          const OggVorbisOptions& options);

}  // namespace velmora::authoring
