// Reading back what SDL's disk audio driver wrote (16-bit stereo, interleaved) and comparing it
// with a decoded reference scaled by the mixer volume.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "authoring/music/ogg_vorbis_reader.h"

namespace velmora::audio::test {

// The samples in a raw output file; none when it is missing.
inline std::vector<std::int16_t> readRawSamples(const std::filesystem::path& path)
{
    // One bulk read: the tests poll a file that the device keeps growing, so a byte-wise read
    // under the sanitizers can fall behind the writer and never catch up.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    std::vector<std::int16_t> samples(size > 0 ? static_cast<std::size_t>(size) / 2 : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
    return samples;
}

// Where playback starts in the output: the first frame that is not silent (the end when none).
inline std::size_t onset(const std::vector<std::int16_t>& out)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0)
            return i / 2;
    return out.size() / 2;
}

// Difference between output frame start + k and reference frame k (repeating) at the volume
// mixerVolume/128 (the mixer truncates toward zero); -1 past the end of the output.
inline int frameError(const std::vector<std::int16_t>& out, std::size_t start, const authoring::DecodedOgg& ref,
                      int mixerVolume, std::size_t k)
{
    const std::size_t o = (start + k) * 2;
    if (o + 1 >= out.size())
        return -1;
    const std::size_t r = (k % ref.frames()) * 2;
    return std::max(std::abs(out[o] - ref.samples[r] * mixerVolume / 128),
                    std::abs(out[o + 1] - ref.samples[r + 1] * mixerVolume / 128));
}

// The first frame (counted from start) from which every frame up to `to` matches the reference
// at mixerVolume within 1.
inline std::size_t settledFrom(const std::vector<std::int16_t>& out, std::size_t start,
                               const authoring::DecodedOgg& ref, std::size_t to, int mixerVolume)
{
    std::size_t k = to;
    while (k > 0) {
        const int e = frameError(out, start, ref, mixerVolume, k - 1);
        if (e < 0 || e > 1)
            break;
        --k;
    }
    return k;
}

}  // namespace velmora::audio::test
