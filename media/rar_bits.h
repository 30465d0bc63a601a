// Shared by the RAR decoders: the unpacked-size check, the MSB-first bit reader and the common
// entry that sizes the output and runs a decoder over it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::media {

// Neither RAR method codes more than a few hundred unpacked bytes per packed bit, so a larger
// unpacked size than this cannot be real and is never allocated.
inline bool plausibleUnpackedSize(std::uint64_t unpacked, std::uint64_t packed)
{
    return unpacked <= packed * 2400 + 4096;
}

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
    }
    // Every byte taken into the buffer counts, read or past the end; the buffer holds the rest.
    bool overrun() const { return next_ * 8 - static_cast<std::size_t>(count_) > size_ * 8; }

private:
    // Inlined into the decoders' loops, so that the reader's state can stay in registers.
    [[gnu::always_inline]] void refill()
    {
        if (next_ + 8 <= size_) [[likely]] {
            std::uint64_t word;
            std::memcpy(&word, data_ + next_, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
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
};

// Unpacks `packed` into exactly unpackedSize bytes with a Decoder(packed, out, size, dictionary)
// whose run(error) fills them; on failure `out` is left empty and `error` says why.
template <class Decoder>
bool unpackWith(std::span<const std::uint8_t> packed, std::size_t unpackedSize, std::uint32_t dictionarySize,
                std::vector<std::uint8_t>& out, std::string& error)
{
    out.clear();
    if (!plausibleUnpackedSize(unpackedSize, packed.size())) {
        error = "unpacked size too large for the packed data";
        return false;
    }
    out.assign(unpackedSize, 0);
    if (unpackedSize == 0)
        return true;
    // The decoders' tables run to kilobytes: on the heap, not the stack.
    auto decoder = std::make_unique<Decoder>(packed, out.data(), unpackedSize, dictionarySize);
    if (!decoder->run(error)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace velmora::media
