// Constants of the RAR 2.0 method and its audio predictor, shared by the decoder and the packer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace velmora::media {

inline constexpr int kMainSize = 298;       // 256 literals, 256 last match, 257..260 repeated
                                            // distances, 261..268 short matches, 269 new tables,
                                            // 270..297 lengths
inline constexpr int kDistSize = 48;
inline constexpr int kRepSize = 28;         // lengths of matches at a repeated distance
inline constexpr int kBitLenSize = 19;      // code lengths of the tables themselves
inline constexpr int kAudioSize = 257;      // 256 deltas and the new-tables code
inline constexpr int kMaxChannels = 4;
inline constexpr int kOldTableSize = kAudioSize * kMaxChannels;

inline constexpr std::array<std::uint8_t, 28> kLengthBase = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,
                                                             12, 14, 16, 20, 24, 28, 32,  40,  48,  56,
                                                             64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::array<std::uint8_t, 28> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                             2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::array<std::uint32_t, 48> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::array<std::uint8_t, 48> kDistBits = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                                           5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::array<std::uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

// One audio channel: the next byte is predicted from the channel's last value and deltas and
// the previous channel's delta; the stream codes the prediction error. Every 32 bytes the weight
// whose sign flip would have predicted best is nudged by one.
struct Rar20AudioChannel {
    int k[5] = {};
    int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    int lastDelta = 0;
    int lastChar = 0;
    std::uint32_t dif[11] = {};
    std::uint32_t byteCount = 0;

    int predict(int channelDelta)
    {
        byteCount++;
        d4 = d3;
        d3 = d2;
        d2 = lastDelta - d1;
        d1 = lastDelta;
        int p = 8 * lastChar + k[0] * d1 + k[1] * d2 + k[2] * d3 + k[3] * d4 + k[4] * channelDelta;
        return (p >> 3) & 0xFF;
    }

    // After predict(): takes the coded delta, returns the byte, updates the weights.
    std::uint8_t update(int predicted, int delta, int& channelDelta)
    {
        int ch = (predicted - delta) & 0xFF;
        int d = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int8_t>(delta)) << 3);
        const int terms[11] = {d, d - d1, d + d1, d - d2, d + d2, d - d3, d + d3, d - d4, d + d4,
                               d - channelDelta, d + channelDelta};
        for (int i = 0; i < 11; ++i)
            dif[i] += static_cast<std::uint32_t>(std::abs(terms[i]));
        channelDelta = lastDelta = static_cast<std::int8_t>(static_cast<std::uint8_t>(ch - lastChar));
        lastChar = ch;
        if ((byteCount & 0x1F) == 0) {
            std::uint32_t minDif = dif[0];
            int best = 0;
            dif[0] = 0;
            for (int i = 1; i < 11; ++i) {
                if (dif[i] < minDif) {
                    minDif = dif[i];
                    best = i;
                }
                dif[i] = 0;
            }
            if (best > 0) {
                int& weight = k[(best - 1) / 2];
                if (best % 2 == 1) {
                    if (weight >= -16)
                        --weight;
                } else if (weight < 16) {
                    ++weight;
                }
            }
        }
        return static_cast<std::uint8_t>(ch);
    }

    std::uint8_t decode(int delta, int& channelDelta) { return update(predict(channelDelta), delta, channelDelta); }
};

}  // namespace velmora::media
