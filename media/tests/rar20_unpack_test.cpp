// RAR 2.0 decoder: the packed entries of the shared real archive, round trips through our packer
// over every dictionary size, audio channel count and table mode, and corrupt streams.
#include "media/rar20_unpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "media/rar20_pack.h"
#include "media/rar_reader.h"
#include "media/rar_writer.h"
#include "media/tests/rar_test_util.h"

namespace velmora::media {
namespace {

using namespace test;

// Tests the decoder mostly by packing generated data with packRar20, unpacking it with roundTrip
// and comparing the bytes. Each generator stresses something different: literals, repeated words,
// sound samples, overlapping copies or distant matches. Fixed seeds give the same input on every
// run, so a failure can be repeated. The later tests go through whole archives, then feed the
// decoder a window that is too small, shortened and altered streams and one built by hand.
Bytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

Bytes wordSoup(std::size_t n, std::uint32_t seed)
{
    const char* words[] = {"lamp ", "orrery ", "pendulum ", "clock ", "steam\r\n", "fire ", "book ", "the "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
        // About one word in fifty is followed by a random byte, which breaks up the repeats and
        // brings in values outside the words.
        if (rng() % 50 == 0)
            out.push_back(static_cast<std::uint8_t>(rng()));
    }
    // The last word can run past n, so the surplus is cut to give the exact size.
    out.resize(n);
    return out;
}

// Interleaved 16-bit little-endian PCM: what the audio mode is for.
Bytes pcm(std::size_t frames, int channels)
{
    Bytes out;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double t = static_cast<double>(i) / 22050.0;
            // Each channel has its own base tone, 220 Hz for the first and 330 Hz for the second.
            // The amplitudes add up to at most 12000, well inside 16 bits.
            auto v = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * (220 + 110 * c) * t) +
                                               3000 * std::sin(2 * M_PI * 1375 * t));
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    return out;
}

// Runs of short random patterns, periods 1 to 12, of lengths around the word size: matches
// that overlap their own source, some of them ending the data.
Bytes shortPeriods(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    for (std::size_t period = 1; period <= 12; ++period)
        for (std::size_t length : {2, 3, 7, 8, 9, 15, 16, 17, 100, 257}) {
            Bytes pattern = randomBytes(period, static_cast<std::uint32_t>(rng()));
            // Writes the pattern once and then length more bytes of it. With period 3 and length 8
            // that is 11 bytes, the last 8 of which can be copied from distance 3, overlapping
            // their source.
            for (std::size_t i = 0; i < period + length; ++i)
                out.push_back(pattern[i % period]);
        }
    return out;
}

// Random data repeated far back: matches at distances near the dictionary size.
Bytes farRepeat(std::size_t chunk, std::size_t gap)
{
    // Equal data lies chunk + gap bytes apart: 40000 + 400000 = 440000 fits a 512K dictionary, and
    // 40000 + 900000 = 940000 fits 1M.
    Bytes a = randomBytes(chunk, 1), b = randomBytes(gap, 2);
    return concat({a, b, a, b, a});
}

Bytes roundTrip(const Bytes& data, const Rar20PackOptions& options, std::string* error = nullptr)
{
    Bytes packed = packRar20(data, options);
    Bytes out;
    std::string why;
    // The decoder is told the original size and the packer's dictionary size. The check is not
    // fatal, since a fatal one needs a function that returns void; the caller still compares
    // whatever came out.
    EXPECT_TRUE(unpackRar20(packed, data.size(), options.dictionarySize, out, why)) << why;
    if (error)
        *error = why;
    return out;
}

TEST(Rar20Unpack, RoundTripsEveryDictionaryAudioAndTableMode)
{
    struct Case {
        const char* what;
        Bytes data;
        Rar20PackOptions options;
    };
    // Inputs such as 70000 bytes with a 64K dictionary, or 300000 with 128K, are longer than the
    // window, so it has to wrap around.
    std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one byte", {42}, {}},
        {"random", randomBytes(70000, 3), {.dictionarySize = 1 << 16}},
        {"words 64K", wordSoup(300000, 4), {.dictionarySize = 1 << 16}},
        {"words 128K small blocks", wordSoup(300000, 5), {.dictionarySize = 1 << 17, .blockSize = 3000}},
        {"words 256K no delta", wordSoup(200000, 6), {.dictionarySize = 1 << 18, .blockSize = 20000, .deltaTables = false}},
        {"far 512K", farRepeat(40000, 400000), {.dictionarySize = 1 << 19}},
        {"far 1M", farRepeat(40000, 900000), {.dictionarySize = 1 << 20}},
        {"zeros", Bytes(500000, 0), {}},
        {"short periods", shortPeriods(9), {}},
        {"audio mono", pcm(40000, 1), {.audioChannels = 1}},
        {"audio stereo", pcm(40000, 2), {.audioChannels = 2, .blockSize = 10007}},
        {"audio 3 channels", pcm(30000, 3), {.audioChannels = 3}},
        {"audio 4 channels", pcm(30000, 4), {.audioChannels = 4, .blockSize = 7001}},
        {"audio and LZ blocks", concat({pcm(20000, 2), wordSoup(100000, 7), pcm(20000, 2)}),
         {.audioChannels = 2, .alternateModes = true, .blockSize = 9001}},
        {"channel count changes", concat({pcm(20000, 4), wordSoup(50000, 8)}),
         {.audioChannels = 3, .alternateModes = true, .blockSize = 5001}},
    };
    for (const Case& c : cases) {
        // Puts the case name into failures raised inside roundTrip, which would otherwise look
        // alike for every case.
        SCOPED_TRACE(c.what);
        Bytes out = roundTrip(c.data, c.options);
        EXPECT_TRUE(out == c.data);
    }
}

TEST(Rar20Unpack, RoundTripsTheRealTestFilesThroughArchives)
{
    if (!haveTestdata())
        GTEST_SKIP() << "shared RAR test archives not found (VELMORA_TESTDATA/rar)";
    std::vector<RarWriteEntry> entries;
    for (const char* name : {"test.exe", "test.jpg", "text.txt"})
        entries.push_back({std::string("Data\\") + name, readBytes(testdataDir() / "expected" / name), false});
    for (std::uint32_t dict : {1u << 16, 1u << 18, 1u << 20}) {
        Bytes archive = writePackedRar(entries, {.dictionarySize = dict, .blockSize = 8192});
        for (const RarWriteEntry& e : entries) {
            RarExtractResult r = extractRar(archive, e.name);
            EXPECT_EQ(r.status, RarStatus::Ok) << r.error;
            EXPECT_TRUE(r.bytes == e.bytes) << e.name << " dictionary " << dict;
        }
        // Index 0 is the Data folder entry that the writer adds before the first file, so index 1
        // is test.exe. Its dictionary size is read back from the header flags.
        EXPECT_EQ(listRar(archive).entries.at(1).dictionarySize, dict);
    }
}

TEST(Rar20Unpack, MatchesBeyondTheDictionaryAreRefused)
{
    // The repeats lie 30000 + 200000 = 230000 bytes back, beyond a 64K window but within 1M. The
    // same packed bytes must therefore fail with the first size and succeed with the second.
    Bytes data = farRepeat(30000, 200000);
    Bytes packed = packRar20(data, {.dictionarySize = 1 << 20});
    Bytes out;
    std::string error;
    EXPECT_FALSE(unpackRar20(packed, data.size(), 1 << 16, out, error));
    EXPECT_NE(error.find("before the start of the window"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(unpackRar20(packed, data.size(), 1 << 20, out, error)) << error;
}

TEST(Rar20Unpack, CorruptOrShortStreamsFailOrStayInBounds)
{
    Bytes data = concat({wordSoup(20000, 9), pcm(5000, 2)});
    Bytes packed = packRar20(data, {.audioChannels = 2, .alternateModes = true, .blockSize = 4000});
    // Each prefix lacks at least three bytes, while the decoder is still asked for the full size,
    // so it must report failure and hand back no partial output.
    for (std::size_t cut = 0; cut + 3 <= packed.size(); cut += 37) {
        Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes out;
        std::string error;
        EXPECT_FALSE(unpackRar20(part, data.size(), 1 << 20, out, error)) << "cut " << cut;
        EXPECT_TRUE(out.empty());
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        Bytes bad = packed;
        bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        Bytes out;
        std::string error;
        // One flipped bit may still decode, because the bare stream is checked here without the
        // archive's CRC. Only the size is compared then, not the content; a failure has to give a
        // reason.
        if (unpackRar20(bad, data.size(), 1 << 20, out, error))
            EXPECT_EQ(out.size(), data.size());
        else
            EXPECT_FALSE(error.empty());
    }
    // A length table may not start with "repeat the previous length": bit-length code 16 is the
    // only one (length 1, code 0), so the first table entry is that repeat.
    Bytes first(16, 0);
    std::size_t bit = 2 + 16 * 4 + 3;  // last bit of the 17th length field
    // Bit 2 + 64 + 3 = 69 is bit 5 of byte 8, counted from the top, so the mask is 0x04. The 17th
    // four-bit field then reads 0001, and the other lengths stay zero.
    first[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    Bytes out;
    std::string error;
    EXPECT_FALSE(unpackRar20(first, 100, 1 << 20, out, error));
    EXPECT_NE(error.find("repeats a length"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora::media
