// Ogg Vorbis from memory to 16-bit PCM in the mixer's output layout, piece by piece, so that a
// decode on a worker thread can be stopped between any two pieces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora::audio {

struct OggLayout {
    int channels = 0;
    int rate = 0;
    std::uint64_t frames = 0;  // frames of the whole stream
};

// The stream's layout from its headers alone (no audio is decoded); nothing when the bytes are
// not an Ogg Vorbis stream with sound in it.
std::optional<OggLayout> probeOgg(std::span<const std::uint8_t> bytes);

// Bytes of the decoded sound as `channels` 16-bit samples per frame at `rate`, with room for the
// resampler's rounding; what decodeOgg needs as its output.
std::size_t decodedCapacity(const OggLayout& layout, int channels, int rate);

// Decodes the whole stream into `out` as native-endian signed 16-bit samples, `channels` per frame
// at `rate` (converted when the stream's own layout differs), checking `cancel` after every piece
// of about 4 KB. Returns the bytes written, or nothing when the stream is damaged, cancelled or
// does not fit.
std::optional<std::size_t> decodeOgg(std::span<const std::uint8_t> bytes, int channels, int rate,
                                     std::span<std::uint8_t> out, const std::atomic<bool>& cancel);

}  // namespace velmora::audio
