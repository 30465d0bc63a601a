// The generated music: deterministic bytes, a real loop of the promised length, no seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "authoring/music/compose_music.h"
#include "authoring/music/ogg_vorbis_reader.h"
#include "authoring/music/ogg_vorbis_writer.h"

namespace velmora::authoring {
namespace {

// The one render of the piece in this test, before encoding, and its encoding.
const MusicPcm& musicPcm()
{
    static const MusicPcm pcm = renderMusicPcm();
    return pcm;
}

const std::vector<std::uint8_t>& musicOgg()
{
    static const std::vector<std::uint8_t> bytes = encodeMusicOgg(musicPcm());
    return bytes;
}

// The generator's bytes from a render of their own: the build's bake made them in another
// process; without a build's bake, a second render here.
std::vector<std::uint8_t> generatorBytes()
{
    if (const char* baked = std::getenv("VELMORA_BAKED_DIR")) {
        std::ifstream in(std::string(baked) + "/Music/music.ogg", std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!bytes.empty())
            return bytes;
    }
    return composeMusicOgg();
}

const DecodedOgg& decodedMusic()
{
    static const DecodedOgg decoded = [] {
        DecodedOgg d;
        std::string error;
        EXPECT_TRUE(decodeOggVorbis(musicOgg(), d, error)) << error;
        return d;
    }();
    return decoded;
}

// Sample-to-sample steps of one channel, the loop's wrap included as the last one.
std::vector<int> steps(const DecodedOgg& pcm, int channel, std::size_t frames)
{
    std::vector<int> out;
    const auto at = [&](std::size_t i) { return static_cast<int>(pcm.samples[(i % frames) * pcm.channels + channel]); };
    for (std::size_t i = 0; i < frames; ++i)
        out.push_back(std::abs(at(i + 1) - at(i)));
    return out;
}

int percentile(std::vector<int> values, double p)
{
    const auto k = static_cast<std::size_t>(p * (values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

double rms(const DecodedOgg& pcm, std::size_t first, std::size_t frames)
{
    double sum = 0.0;
    for (std::size_t i = first * pcm.channels; i < (first + frames) * pcm.channels; ++i)
        sum += static_cast<double>(pcm.samples[i]) * pcm.samples[i];
    return std::sqrt(sum / static_cast<double>(frames * pcm.channels)) / 32768.0;
}

TEST(Music, SameBytesOnEveryCall)
{
    const std::vector<std::uint8_t> again = generatorBytes();
    ASSERT_GT(musicOgg().size(), 100000u);
    EXPECT_TRUE(again == musicOgg()) << "two renders and encodings differ";
    EXPECT_EQ(0, std::memcmp(musicOgg().data(), "OggS", 4));
}

TEST(Music, IsStereoAtLeastFiveMinutesAndAudible)
{
    const DecodedOgg& pcm = decodedMusic();
    ASSERT_EQ(pcm.channels, 2);
    ASSERT_EQ(pcm.sampleRate, kMusicSampleRate);
    // The encoder keeps the exact length, so the loop period survives encoding: 128 bars of
    // three beats at 72 a minute (320 s).
    EXPECT_EQ(pcm.frames(), 128u * 3 * 36750);
    // Long enough to play under a whole tour of the cameras (about 15 minutes) under three times.
    EXPECT_GE(pcm.frames(), 300u * kMusicSampleRate);

    int peak = 0;
    for (std::int16_t s : pcm.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32000) << "clipped";
    EXPECT_GT(peak, 16000) << "too quiet";
    // Never a silent stretch: every second of the piece has sound in it.
    for (std::size_t second = 0; second + 1 <= pcm.frames() / kMusicSampleRate; ++second)
        EXPECT_GT(rms(pcm, second * kMusicSampleRate, kMusicSampleRate), 0.01) << "silence at " << second << " s";
}

// Share of the energy (mid of both channels) above `cut` Hz: two second-order Butterworth
// high-pass stages.
double energyAbove(const DecodedOgg& pcm, double cut)
{
    struct HighPass {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        HighPass(double f, double rate)
        {
            const double w = 2 * 3.14159265358979 * f / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
            b0 = (1 + c) / 2 / (1 + alpha);
            b1 = -(1 + c) / (1 + alpha);
            b2 = b0;
            a1 = -2 * c / (1 + alpha);
            a2 = (1 - alpha) / (1 + alpha);
        }
        double operator()(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    } first(cut, pcm.sampleRate), second(cut, pcm.sampleRate);
    double all = 0, high = 0;
    for (std::size_t i = 0; i < pcm.frames(); ++i) {
        const double mid = 0.5 * (pcm.samples[2 * i] + pcm.samples[2 * i + 1]);
        const double y = second(first(mid));
        all += mid * mid;
        high += y * y;
    }
    return high / all;
}

TEST(Music, HasAirAndRisesAndFalls)
{
    const DecodedOgg& pcm = decodedMusic();
    ASSERT_EQ(pcm.channels, 2);
    // Bright voices: a real share of the energy above 1.25 kHz, and the top octaves not empty
    // (a muffled mix has about 2 % and -56 dB here).
    EXPECT_GT(energyAbove(pcm, 1250), 0.04);
    EXPECT_GT(10 * std::log10(energyAbove(pcm, 7000)), -46);
    // Dynamics: the loudness of 400 ms windows spreads over more than 9 dB between its 5th and
    // 95th percentiles (a monotone mix spreads over about 6).
    const std::size_t window = kMusicSampleRate * 4 / 10;
    std::vector<double> levels;
    for (std::size_t at = 0; at + window <= pcm.frames(); at += window)
        levels.push_back(20 * std::log10(rms(pcm, at, window) + 1e-9));
    std::sort(levels.begin(), levels.end());
    EXPECT_GT(levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100], 9.0);
}

TEST(Music, LoopSeamIsNoLargerThanOrdinarySteps)
{
    const DecodedOgg& pcm = decodedMusic();
    const std::size_t n = pcm.frames();
    ASSERT_GT(n, 1000u);
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<int> all = steps(pcm, channel, n);
        const int ordinary = percentile(all, 0.99);
        // Steps right across the wrap: last -> first sample and its neighbours.
        for (std::size_t k : {n - 3, n - 2, n - 1, std::size_t{0}, std::size_t{1}})
            EXPECT_LE(all[k], ordinary) << "channel " << channel << " step " << k;

        // The same measure does see a splice: cutting the piece short makes a step beyond the
        // ordinary ones at many places, where a continuous piece has one at 1 % of its samples
        // (a cut can land where both sides happen to meet, more often in a mix with air).
        int seen = 0;
        for (int k = 1; k <= 8; ++k) {
            DecodedOgg cut = pcm;
            cut.samples.resize((n * k / 9 + 1237) * 2);
            seen += steps(cut, channel, cut.frames()).back() > ordinary;
        }
        EXPECT_GE(seen, 3) << "the seam measure cannot tell a splice";
    }
    // No gap and no fade-out at the seam: sound on both sides of it, and the last moments as
    // loud as the ring-out just before them.
    const std::size_t shortWindow = kMusicSampleRate / 50;
    EXPECT_GT(rms(pcm, n - shortWindow, shortWindow), 0.005);
    EXPECT_GT(rms(pcm, 0, shortWindow), 0.005);
    EXPECT_GT(rms(pcm, n - shortWindow, shortWindow), 0.5 * rms(pcm, n - 10 * shortWindow, 9 * shortWindow));
}

TEST(Music, LoopGoesRoundAtOneLevelWithAirAndAWideImage)
{
    const DecodedOgg& pcm = decodedMusic();
    ASSERT_EQ(pcm.channels, 2);
    const std::size_t n = pcm.frames(), half = kMusicSampleRate / 2;
    // The last half second before the loop point and the first after it within 2 dB (a piece
    // that dies away and starts again full steps by 6).
    const double last = 20 * std::log10(rms(pcm, n - half, half)), first = 20 * std::log10(rms(pcm, 0, half));
    EXPECT_LT(std::fabs(last - first), 2.0) << "last " << last << " dB, first " << first << " dB";
    // Air: the octave and a half above 8 kHz carries more than -34 dB of the energy (a mix of
    // pure partials has about -42).
    EXPECT_GT(10 * std::log10(energyAbove(pcm, 8000)), -34.0);
    // A wide image: the channels correlate at most 0.6 over the piece (nearly mono is above 0.85).
    double lr = 0, ll = 0, rr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = pcm.samples[2 * i], r = pcm.samples[2 * i + 1];
        lr += l * r, ll += l * l, rr += r * r;
    }
    EXPECT_LT(lr / std::sqrt(ll * rr), 0.6);
}

TEST(Music, RenderedLoopIsPeriodicBeforeEncoding)
{
    // The float render wraps notes and reverb round the end: its seam step is an ordinary one.
    const MusicPcm& pcm = musicPcm();
    ASSERT_EQ(pcm.samples.size(), pcm.frames * 2);
    float largest = 0.0f;
    for (std::size_t i = 0; i + 2 < pcm.samples.size(); i += 2)
        largest = std::max(largest, std::fabs(pcm.samples[i + 2] - pcm.samples[i]));
    const float seam = std::fabs(pcm.samples[0] - pcm.samples[pcm.samples.size() - 2]);
    EXPECT_LT(seam, largest * 0.25f);
}

TEST(OggVorbis, RoundTripKeepsLengthAndShape)
{
    // 0.5 s of a 440 Hz tone at half scale, left only.
    const std::size_t frames = 22050;
    std::vector<float> pcm(frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
        pcm[2 * i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / 44100.0));
    const std::vector<std::uint8_t> bytes = encodeOggVorbis(pcm.data(), frames, OggVorbisOptions{});
    DecodedOgg decoded;
    std::string error;
    ASSERT_TRUE(decodeOggVorbis(bytes, decoded, error)) << error;
    ASSERT_EQ(decoded.frames(), frames);
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        left = std::max(left, std::fabs(decoded.samples[2 * i] / 32768.0));
        right = std::max(right, std::fabs(decoded.samples[2 * i + 1] / 32768.0));
    }
    EXPECT_NEAR(left, 0.5, 0.05);
    EXPECT_LT(right, 0.02);
}

TEST(OggVorbis, RejectsBytesThatAreNotVorbis)
{
    DecodedOgg decoded;
    std::string error;
    const std::vector<std::uint8_t> junk(4096, 0x5a);
    EXPECT_FALSE(decodeOggVorbis(junk, decoded, error));
    EXPECT_FALSE(error.empty());
    // A stream cut short decodes what is there or fails; it never reads past the bytes.
    std::vector<float> pcm(44100 * 2, 0.25f);
    std::vector<std::uint8_t> cut = encodeOggVorbis(pcm.data(), 44100, OggVorbisOptions{});
    ASSERT_GT(cut.size(), 5000u);
    cut.resize(cut.size() / 2);
    decodeOggVorbis(cut, decoded, error);
    EXPECT_LT(decoded.frames(), 44100u);
}

}  // namespace
}  // namespace velmora::authoring
