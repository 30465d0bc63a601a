// The background music: "Lamplight Waltz", an original music-box and chamber piece in F major,
// synthesised note by note and encoded to Ogg Vorbis. The baked media carry it as
// "Music/music.ogg"; it is rendered as one exact loop period, so it repeats without a seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::authoring {

constexpr int kMusicSampleRate = 44100;

// One loop period of the piece, stereo, interleaved, in -1..1.
struct MusicPcm {
    int sampleRate = kMusicSampleRate;
    std::size_t frames = 0;
    std::vector<float> samples;  // frames * 2
};

// The piece as PCM. Notes and reverb that ring past the end wrap round onto the start.
MusicPcm renderMusicPcm();

// PCM of the piece encoded as Ogg Vorbis with the title tags.
std::vector<std::uint8_t> encodeMusicOgg(const MusicPcm& pcm);

// The piece encoded as Ogg Vorbis (encodeMusicOgg of renderMusicPcm); the same bytes on every call.
std::vector<std::uint8_t> composeMusicOgg();

}  // namespace velmora::authoring
