// RAR 2.0 decoder: Huffman-coded literals, lengths and distances with a cache of the last four
// distances, table-update blocks between data, and an audio mode that codes each byte as the
// error of an adaptive per-channel linear predictor. Output goes straight into the entry's
// buffer, which doubles as the dictionary window.
#include "media/rar20_unpack.h"

#include "media/rar20_tables.h"
#include "media/rar_bits.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmora::media {
namespace {

// Canonical Huffman decoder over 15-bit codes with a direct lookup of the codes of up to
// QuickBits bits in front; small alphabets take a small lookup, which is quicker to build.
template <int QuickBits>
struct HuffTable {
    static constexpr int kQuickBits = QuickBits;
    std::array<std::uint32_t, 16> limit{};   // end of the codes of each length, left-aligned to 16 bits
    std::array<std::uint32_t, 16> first{};   // index in symbols of the first code of each length
    std::array<std::uint16_t, kMainSize> symbols{};
    int symbolCount = 0;
    // Symbol << 4 | length for every code of at most kQuickBits bits; 0 sends to the slow path.
    // The length in the low bits goes straight to the shift of the bit reader.
    std::array<std::uint16_t, 1 << kQuickBits> quick{};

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
        std::fill(symbols.begin(), symbols.begin() + size, std::uint16_t(0));
        for (int i = 0; i < size; ++i)
            if (int len = lengths[i] & 15)
                symbols[next[len]++] = static_cast<std::uint16_t>(i);
        symbolCount = size;
        // The fields of each length form one range between the limits, which rise with the
        // length; within it each code of that length covers an aligned group of entries.
        constexpr int kShift = 16 - kQuickBits;
        std::uint32_t q = 0;
        for (int len = 1; len <= kQuickBits; ++len) {
            const std::uint32_t end =
                std::min<std::uint32_t>((limit[len] + (1u << kShift) - 1) >> kShift, quick.size());
            const std::uint32_t group = 1u << (kQuickBits - len);
            while (q < end) {
                const std::uint32_t n = std::min(group - (q & (group - 1)), end - q);
                std::fill_n(quick.begin() + q, n, static_cast<std::uint16_t>(symbolAt(q << kShift, len) << 4 | len));
                q += n;
            }
        }
        std::fill(quick.begin() + q, quick.end(), std::uint16_t(0));
    }

    int lengthOf(std::uint32_t field) const
    {
        int len = kQuickBits + 1;
        while (len < 15 && field >= limit[len])
            ++len;
        return len;
    }
    std::uint16_t symbolAt(std::uint32_t field, int len) const
    {
        std::uint32_t index = first[len] + ((field - limit[len - 1]) >> (16 - len));
        return index < static_cast<std::uint32_t>(symbolCount) ? symbols[index] : symbols[0];
    }

    [[gnu::always_inline]] int decode(BitReader& in) const
    {
        std::uint32_t field = in.peek16();
        if (std::uint32_t entry = quick[field >> (16 - kQuickBits)]) {
            in.skip(static_cast<int>(entry & 15));
            return static_cast<int>(entry >> 4);
        }
        field &= 0xFFFE;
        int len = lengthOf(field);
        in.skip(len);
        return symbolAt(field, len);
    }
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
            switch (decodeMatches(error)) {
            case Block::Failed: return false;
            case Block::NewTables:
                if (!readTables(error))
                    return false;
                break;
            case Block::Ended: break;
            }
        }
        if (in_.overrun())
            return fail(error, "packed data ends early");
        return true;
    }

private:
    enum class Block { Ended, NewTables, Failed };

    static bool fail(std::string& error, const char* text)
    {
        error = text;
        return false;
    }

    // Literals and matches until the output is full, new tables follow or the data is bad. The
    // bit reader and the output position live in locals here: every byte stored through the
    // output pointer could otherwise alias them and force them back to memory.
    Block decodeMatches(std::string& error)
    {
        BitReader in = in_;
        std::size_t pos = pos_;
        std::uint8_t* const out = out_;
        const std::size_t size = size_;
        Block result = Block::Ended;
        while (pos < size) {
            if (in.overrun()) {
                fail(error, "packed data ends early");
                result = Block::Failed;
                break;
            }
            int number = main_.decode(in);
            if (number < 256) {
                out[pos++] = static_cast<std::uint8_t>(number);
                continue;
            }
            std::uint32_t length = 0, distance = 0;
            if (number > 269) {
                number -= 270;
                length = kLengthBase[number] + 3u;
                if (int bits = kLengthBits[number])
                    length += in.take(bits);
                int distNumber = dist_.decode(in);
                distance = kDistBase[distNumber] + 1;
                if (int bits = kDistBits[distNumber])
                    distance += in.take(bits);
                if (distance >= 0x2000) {
                    ++length;
                    if (distance >= 0x40000)
                        ++length;
                }
            } else if (number == 269) {
                result = Block::NewTables;
                break;
            } else if (number == 256) {
                length = lastLength_;
                distance = lastDistance_;
            } else if (number < 261) {
                distance = oldDist_[(oldDistPtr_ - static_cast<std::uint32_t>(number - 256)) & 3];
                int lengthNumber = rep_.decode(in);
                length = kLengthBase[lengthNumber] + 2u;
                if (int bits = kLengthBits[lengthNumber])
                    length += in.take(bits);
                if (distance >= 0x101) {
                    ++length;
                    if (distance >= 0x2000) {
                        ++length;
                        if (distance >= 0x40000)
                            ++length;
                    }
                }
            } else {
                number -= 261;
                distance = kShortBase[number] + 1u;
                if (int bits = kShortBits[number])
                    distance += in.take(bits);
                length = 2;
            }
            if (!copy(pos, length, distance, error)) {
                result = Block::Failed;
                break;
            }
        }
        in_ = in;
        pos_ = pos;
        return result;
    }

    bool copy(std::size_t& pos, std::uint32_t length, std::uint32_t distance, std::string& error)
    {
        oldDist_[oldDistPtr_++ & 3] = distance;
        lastDistance_ = distance;
        lastLength_ = length;
        if (length == 0)
            return true;
        if (distance == 0 || distance > pos || distance > dictionary_)
            return fail(error, "match reaches before the start of the window");
        std::size_t count = std::min<std::size_t>(length, size_ - pos);
        std::uint8_t* dst = out_ + pos;
        const std::uint8_t* src = dst - distance;
        if (distance == 1) {
            std::memset(dst, *src, count);
        } else if (count + 8 <= size_ - pos) {
            // Eight bytes at a time: each word reads only bytes already final, and the few
            // written past the match are overwritten by what follows. A shorter distance repeats
            // a pattern, which also repeats at the first multiple of it that is at least 8.
            std::size_t i = 0;
            std::size_t stride = distance;
            if (distance < 8) {
                stride = (8 + distance - 1) / distance * distance;
                for (; i < stride && i < count; ++i)
                    dst[i] = src[i];
            }
            for (; i < count; i += 8)
                std::memcpy(dst + i, dst + i - stride, 8);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = src[i];
        }
        pos += count;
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
        HuffTable<7> lengthTable;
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

    std::uint8_t decodeAudio(int delta) { return audioState_[channel_].decode(delta, channelDelta_); }

    BitReader in_;
    std::uint8_t* out_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint32_t dictionary_;

    HuffTable<10> main_;
    HuffTable<8> dist_;
    HuffTable<7> rep_;
    std::array<HuffTable<10>, kMaxChannels> audioTables_;
    std::array<std::uint8_t, kOldTableSize> oldTable_{};
    std::array<std::uint32_t, 4> oldDist_{};
    std::uint32_t oldDistPtr_ = 0;
    std::uint32_t lastDistance_ = 0;
    std::uint32_t lastLength_ = 0;

    bool audio_ = false;
    int channels_ = 1;
    int channel_ = 0;
    int channelDelta_ = 0;
    std::array<Rar20AudioChannel, kMaxChannels> audioState_{};
};

}  // namespace

bool unpackRar20(std::span<const std::uint8_t> packed, std::size_t unpackedSize,
                 std::uint32_t dictionarySize, std::vector<std::uint8_t>& out, std::string& error)
{
    return unpackWith<Rar20Decoder>(packed, unpackedSize, dictionarySize, out, error);
}

}  // namespace velmora::media
