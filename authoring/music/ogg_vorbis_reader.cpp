// Ogg Vorbis from memory to 16-bit PCM in the stream's own layout, by the player's decoder.
#include "authoring/music/ogg_vorbis_reader.h"

#include <atomic>
#include <optional>

#include "audio/ogg_decoder.h"

namespace velmora::authoring {

// Probes the layout, sizes a buffer from it and decodes into that; `out` is reset first and filled
// only after decoding succeeds, so a failure leaves it empty.
bool decodeOggVorbis(std::span<const std::uint8_t> bytes, DecodedOgg& out, std::string& error)
{
    out = DecodedOgg{};
    const std::optional<audio::OggLayout> layout = audio::probeOgg(bytes);
    if (!layout) {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    // The capacity is in bytes, hence the halving: 4096 bytes make 2048 samples.
    std::vector<std::int16_t> samples(audio::decodedCapacity(*layout, layout->channels, layout->rate) / 2);
    const std::atomic<bool> never{false};
    const std::optional<std::size_t> decoded =
        audio::decodeOgg(bytes, layout->channels, layout->rate,
                         {reinterpret_cast<std::uint8_t*>(samples.data()), samples.size() * 2}, never);
    if (!decoded) {
        error = "corrupt audio data, or a format that changes within the stream";
        return false;
    }
    // The decoded count is in bytes too. Trimming drops unused zeros at the end, which frames()
    // would otherwise count as sound.
    samples.resize(*decoded / 2);
    out.channels = layout->channels;
    out.sampleRate = layout->rate;
    out.samples = std::move(samples);
    return true;
}

}  // namespace velmora::authoring
