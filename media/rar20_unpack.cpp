// RAR 2.0 decoder: Huffman-coded literals, lengths and distances with a cache of the last four
// distances, table-update blocks between data, and an audio mode that codes each byte as the
// error of an adaptive per-channel linear predictor. Output goes straight into the entry's
// buffer, which doubles as the dictionary window.
#include "media/rar20_unpack.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmora::media {
namespace {

constexpr int kMainSize = 298;       // literals, repeats, lengths
constexpr int kDistSize = 48;
constexpr int kRepSize = 28;         // lengths of repeated distances
constexpr int kBitLenSize = 19;      // code lengths of the tables themselves
constexpr int kAudioSize = 257;      // 256 deltas and the table-update code
constexpr int kMaxChannels = 4;
constexpr int kOldTableSize = kAudioSize * kMaxChannels;

constexpr std::array<std::uint8_t, 28> kLengthBase = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,
                                                      12, 14, 16, 20, 24, 28, 32,  40,  48,  56,
                                                      64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<std::uint32_t, 48> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::array<std::uint8_t, 48> kDistBits = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                                    5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                                    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr std::array<std::uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

// MSB-first bit reader; reads past the end as zero bits and remembers that it did.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : data_(in.data()), size_(in.size()) {}

    std::uint32_t peek16()
    {
        if (count_ < 16)
            refill();
        return static_cast<std::uint32_t>(buffer_ >> 48);
    }
    std::uint32_t take(int bits)  // bits in 1..16
    {
        std::uint32_t value = peek16() >> (16 - bits);
        skip(bits);
        return value;
    }
    void skip(int bits)
    {
        buffer_ <<= bits;
        count_ -= bits;
        consumed_ += static_cast<std::uint64_t>(bits);
    }
    bool overrun() const { return consumed_ > static_cast<std::uint64_t>(size_) * 8; }

private:
    void refill()
    {
        if (next_ + 8 <= size_) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word = (word << 8) | data_[next_ + i];
            int bytes = (64 - count_) / 8;
            int filled = count_ + bytes * 8;
            std::uint64_t add = word >> count_;
            if (filled < 64)
                add &= ~(~0ull >> filled);
            buffer_ |= add;
            next_ += static_cast<std::size_t>(bytes);
            count_ += bytes * 8;
            return;
        }
        while (count_ <= 56) {
            std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;  // valid bits at the top
    int count_ = 0;
    std::uint64_t consumed_ = 0;
};

// Canonical Huffman decoder over 15-bit codes with a 10-bit direct lookup in front.
struct HuffTable {
    static constexpr int kQuickBits = 10;
    std::array<std::uint32_t, 16> limit{};   // first code of length+1, left-aligned to 16 bits
    std::array<std::uint32_t, 16> first{};   // index in symbols of the first code of each length
    std::array<std::uint16_t, kMainSize> symbols{};
    int symbolCount = 0;
    std::array<std::uint16_t, 1 << kQuickBits> quickSymbol{};
    std::array<std::uint8_t, 1 << kQuickBits> quickLength{};

    void build(const std::uint8_t* lengths, int size)
    {
        std::array<int, 16> count{};
        for (int i = 0; i < size; ++i)
            count[lengths[i] & 15]++;
        count[0] = 0;
        std::array<std::uint32_t, 16> next{};
        std::uint64_t code = 0;
        limit[0] = 0;
        first[0] = 0;
        for (int len = 1; len < 16; ++len) {
            code = 2 * (code + static_cast<std::uint64_t>(count[len]));
            std::uint64_t edge = code << (15 - len);
            limit[len] = static_cast<std::uint32_t>(std::min<std::uint64_t>(edge, 0xFFFF));
            first[len] = first[len - 1] + static_cast<std::uint32_t>(count[len - 1]);
            next[len] = first[len];
        }
        symbols.fill(0);
        for (int i = 0; i < size; ++i)
            if (int len = lengths[i] & 15)
                symbols[next[len]++] = static_cast<std::uint16_t>(i);
        symbolCount = size;
        for (std::uint32_t q = 0; q < quickSymbol.size(); ++q) {
            std::uint32_t field = q << (16 - kQuickBits);
            int len = lengthOf(field);
            quickLength[q] = static_cast<std::uint8_t>(len <= kQuickBits ? len : 0);
            quickSymbol[q] = len <= kQuickBits ? symbolAt(field, len) : 0;
        }
    }

    int lengthOf(std::uint32_t field) const
    {
        int len = 1;
        while (len < 15 && field >= limit[len])
            ++len;
        return len;
    }
    std::uint16_t symbolAt(std::uint32_t field, int len) const
    {
        std::uint32_t index = first[len] + ((field - limit[len - 1]) >> (16 - len));
        return index < static_cast<std::uint32_t>(symbolCount) ? symbols[index] : symbols[0];
    }

    int decode(BitReader& in) const
    {
        std::uint32_t field = in.peek16() & 0xFFFE;
        std::uint32_t q = field >> (16 - kQuickBits);
        if (int len = quickLength[q]) {
            in.skip(len);
            return quickSymbol[q];
        }
        int len = lengthOf(field);
        in.skip(len);
        return symbolAt(field, len);
    }
};

struct AudioChannel {
    int k[5] = {};
    int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    int lastDelta = 0;
    int lastChar = 0;
    std::uint32_t dif[11] = {};
    std::uint32_t byteCount = 0;
};

class Rar20Decoder {
public:
    Rar20Decoder(std::span<const std::uint8_t> packed, std::uint8_t* out, std::size_t size,
                 std::uint32_t dictionary)
        : in_(packed), out_(out), size_(size), dictionary_(dictionary)
    {
    }

    bool run(std::string& error)
    {
        if (!readTables(error))
            return false;
        while (pos_ < size_) {
            if (in_.overrun())
                return fail(error, "packed data ends early");
            if (audio_) {
                int number = audioTables_[channel_].decode(in_);
                if (number == 256) {
                    if (!readTables(error))
                        return false;
                    continue;
                }
                out_[pos_++] = decodeAudio(number);
                if (++channel_ >= channels_)
                    channel_ = 0;
                continue;
            }
            int number = main_.decode(in_);
            if (number < 256) {
                out_[pos_++] = static_cast<std::uint8_t>(number);
            } else if (number > 269) {
                number -= 270;
                std::uint32_t length = kLengthBase[number] + 3u;
                if (int bits = kLengthBits[number])
                    length += in_.take(bits);
                int distNumber = dist_.decode(in_);
                std::uint32_t distance = kDistBase[distNumber] + 1;
                if (int bits = kDistBits[distNumber])
                    distance += in_.take(bits);
                if (distance >= 0x2000) {
                    ++length;
                    if (distance >= 0x40000)
                        ++length;
                }
                if (!copy(length, distance, error))
                    return false;
            } else if (number == 269) {
                if (!readTables(error))
                    return false;
            } else if (number == 256) {
                if (!copy(lastLength_, lastDistance_, error))
                    return false;
            } else if (number < 261) {
                std::uint32_t distance = oldDist_[(oldDistPtr_ - static_cast<std::uint32_t>(number - 256)) & 3];
                int lengthNumber = rep_.decode(in_);
                std::uint32_t length = kLengthBase[lengthNumber] + 2u;
                if (int bits = kLengthBits[lengthNumber])
                    length += in_.take(bits);
                if (distance >= 0x101) {
                    ++length;
                    if (distance >= 0x2000) {
                        ++length;
                        if (distance >= 0x40000)
                            ++length;
                    }
                }
                if (!copy(length, distance, error))
                    return false;
            } else {
                number -= 261;
                std::uint32_t distance = kShortBase[number] + 1u;
                if (int bits = kShortBits[number])
                    distance += in_.take(bits);
                if (!copy(2, distance, error))
                    return false;
            }
        }
        if (in_.overrun())
            return fail(error, "packed data ends early");
        return true;
    }

private:
    static bool fail(std::string& error, const char* text)
    {
        error = text;
        return false;
    }

    bool copy(std::uint32_t length, std::uint32_t distance, std::string& error)
    {
        oldDist_[oldDistPtr_++ & 3] = distance;
        lastDistance_ = distance;
        lastLength_ = length;
        if (length == 0)
            return true;
        if (distance == 0 || distance > pos_ || distance > dictionary_)
            return fail(error, "match reaches before the start of the window");
        std::size_t count = std::min<std::size_t>(length, size_ - pos_);
        std::uint8_t* dst = out_ + pos_;
        const std::uint8_t* src = dst - distance;
        if (distance >= count) {
            std::memcpy(dst, src, count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = src[i];
        }
        pos_ += count;
        return true;
    }

    bool readTables(std::string& error)
    {
        std::uint32_t field = in_.peek16();
        audio_ = (field & 0x8000) != 0;
        if (!(field & 0x4000))
            oldTable_.fill(0);
        in_.skip(2);
        int tableSize;
        if (audio_) {
            channels_ = static_cast<int>((field >> 12) & 3) + 1;
            if (channel_ >= channels_)
                channel_ = 0;
            in_.skip(2);
            tableSize = kAudioSize * channels_;
        } else {
            tableSize = kMainSize + kDistSize + kRepSize;
        }
        std::array<std::uint8_t, kBitLenSize> bitLengths{};
        for (auto& length : bitLengths)
            length = static_cast<std::uint8_t>(in_.take(4));
        HuffTable lengthTable;
        lengthTable.build(bitLengths.data(), kBitLenSize);

        std::array<std::uint8_t, kOldTableSize> table{};
        for (int i = 0; i < tableSize;) {
            if (in_.overrun())
                return fail(error, "packed data ends inside a table");
            int number = lengthTable.decode(in_);
            if (number < 16) {
                table[i] = static_cast<std::uint8_t>((number + oldTable_[i]) & 15);
                ++i;
            } else if (number == 16) {
                if (i == 0)
                    return fail(error, "table repeats a length before the first one");
                int n = static_cast<int>(in_.take(2)) + 3;
                for (; n > 0 && i < tableSize; --n, ++i)
                    table[i] = table[i - 1];
            } else {
                int n = number == 17 ? static_cast<int>(in_.take(3)) + 3 : static_cast<int>(in_.take(7)) + 11;
                for (; n > 0 && i < tableSize; --n, ++i)
                    table[i] = 0;
            }
        }
        if (in_.overrun())
            return fail(error, "packed data ends inside a table");
        if (audio_) {
            for (int c = 0; c < channels_; ++c)
                audioTables_[c].build(&table[c * kAudioSize], kAudioSize);
        } else {
            main_.build(&table[0], kMainSize);
            dist_.build(&table[kMainSize], kDistSize);
            rep_.build(&table[kMainSize + kDistSize], kRepSize);
        }
        std::copy(table.begin(), table.begin() + tableSize, oldTable_.begin());
        return true;
    }

    // Predicts the next sample of the channel from its last values and those of the previous
    // channel, adds the coded error, and every 32 bytes nudges the weight that would have
    // predicted best.
    std::uint8_t decodeAudio(int delta)
    {
        AudioChannel& v = audio_state_[channel_];
        v.byteCount++;
        v.d4 = v.d3;
        v.d3 = v.d2;
        v.d2 = v.lastDelta - v.d1;
        v.d1 = v.lastDelta;
        int predicted = 8 * v.lastChar + v.k[0] * v.d1 + v.k[1] * v.d2 + v.k[2] * v.d3 + v.k[3] * v.d4 +
                        v.k[4] * channelDelta_;
        predicted = (predicted >> 3) & 0xFF;
        int ch = (predicted - delta) & 0xFF;
        int d = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int8_t>(delta)) << 3);
        v.dif[0] += static_cast<std::uint32_t>(std::abs(d));
        v.dif[1] += static_cast<std::uint32_t>(std::abs(d - v.d1));
        v.dif[2] += static_cast<std::uint32_t>(std::abs(d + v.d1));
        v.dif[3] += static_cast<std::uint32_t>(std::abs(d - v.d2));
        v.dif[4] += static_cast<std::uint32_t>(std::abs(d + v.d2));
        v.dif[5] += static_cast<std::uint32_t>(std::abs(d - v.d3));
        v.dif[6] += static_cast<std::uint32_t>(std::abs(d + v.d3));
        v.dif[7] += static_cast<std::uint32_t>(std::abs(d - v.d4));
        v.dif[8] += static_cast<std::uint32_t>(std::abs(d + v.d4));
        v.dif[9] += static_cast<std::uint32_t>(std::abs(d - channelDelta_));
        v.dif[10] += static_cast<std::uint32_t>(std::abs(d + channelDelta_));
        channelDelta_ = v.lastDelta = static_cast<std::int8_t>(static_cast<std::uint8_t>(ch - v.lastChar));
        v.lastChar = ch;
        if ((v.byteCount & 0x1F) == 0) {
            std::uint32_t minDif = v.dif[0];
            int best = 0;
            v.dif[0] = 0;
            for (int i = 1; i < 11; ++i) {
                if (v.dif[i] < minDif) {
                    minDif = v.dif[i];
                    best = i;
                }
                v.dif[i] = 0;
            }
            if (best > 0) {
                int& weight = v.k[(best - 1) / 2];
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

    BitReader in_;
    std::uint8_t* out_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint32_t dictionary_;

    HuffTable main_, dist_, rep_;
    std::array<HuffTable, kMaxChannels> audioTables_;
    std::array<std::uint8_t, kOldTableSize> oldTable_{};
    std::array<std::uint32_t, 4> oldDist_{};
    std::uint32_t oldDistPtr_ = 0;
    std::uint32_t lastDistance_ = 0;
    std::uint32_t lastLength_ = 0;

    bool audio_ = false;
    int channels_ = 1;
    int channel_ = 0;
    int channelDelta_ = 0;
    std::array<AudioChannel, kMaxChannels> audio_state_{};
};

}  // namespace

bool unpackRar20(std::span<const std::uint8_t> packed, std::size_t unpackedSize,
                 std::uint32_t dictionarySize, std::vector<std::uint8_t>& out, std::string& error)
{
    out.assign(unpackedSize, 0);
    if (unpackedSize == 0)
        return true;
    auto decoder = std::make_unique<Rar20Decoder>(packed, out.data(), unpackedSize, dictionarySize);
    if (!decoder->run(error)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace velmora::media
