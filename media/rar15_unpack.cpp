// RAR 1.5 decoder. A flag byte stream chooses between literals and three kinds of match; the
// literals, match distances and flag bytes are coded as ranks in self-organising symbol sets
// read through fixed prefix-code tables, and running averages pick which table applies.
#include "media/rar15_unpack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "media/rar_bits.h"

namespace velmora::media {
namespace {

// A fixed prefix code: `limits` are the left-aligned upper bounds of each code length starting
// at `firstLength`, `offsets` the first rank of each length.
struct FixedCode {
    // Length in bits of the codes below limits[0]; each further limit belongs to codes one bit
    // longer.
    int firstLength;
    // Exclusive bounds in ascending order. Two equal neighbours mean that a length has no codes,
    // and the closing 0xffff stops the search in decode, whose field is at most 0xFFF0.
    std::array<std::uint32_t, 11> limits;
    // Indexed by the code length itself, so entries below firstLength are unused.
    std::array<std::uint32_t, 13> offsets;
};

// Worked example: field 0xB000 passes 0x8000 and 0xa000, so the code has 4 bits; (0xB000 - 0xa000)
// >> 12 is 1, plus offsets[4] = 3 gives 4.
constexpr FixedCode kLength1 = {2, {0x8000, 0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf200, 0xffff},
                                {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
constexpr FixedCode kLength2 = {3, {0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf240, 0xffff},
                                {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
constexpr FixedCode kRank0 = {4, {0x8000, 0xc000, 0xe000, 0xf200, 0xf200, 0xf200, 0xf200, 0xf200, 0xffff},
                              {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
constexpr FixedCode kRank1 = {5, {0x2000, 0xc000, 0xe000, 0xf000, 0xf200, 0xf200, 0xf7e0, 0xffff},
                              {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
// Yields ranks up to 256: field 0xFFF0 gives (0x5F0 >> 6) + 233 = 256. Callers must mask or test
// the result before indexing a 256-entry table.
constexpr FixedCode kRank2 = {5, {0x1000, 0x2400, 0x8000, 0xc000, 0xfa00, 0xffff, 0xffff, 0xffff},
                              {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
constexpr FixedCode kRank3 = {6, {0x800, 0x2400, 0xee00, 0xfe80, 0xffff, 0xffff, 0xffff},
                              {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
constexpr FixedCode kRank4 = {8, {0xff00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

// Short-match length codes: prefix bits (left-aligned in a byte) and their lengths, for the two
// regimes of the short-length average; the length of entry 1 (resp. 3) is switchable.
constexpr std::array<std::uint8_t, 15> kShortPrefix1 = {0, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe,
                                                        0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
// Indexes 0 to 8 stand for lengths 2 to 10 with a ranked distance, 9 repeats the last match, 10 to
// 13 reuse a remembered distance and 14 carries an explicit 15-bit one.
constexpr std::array<std::uint8_t, 15> kShortBits1 = {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4};
constexpr std::array<std::uint8_t, 15> kShortPrefix2 = {0, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8,
                                                        0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
constexpr std::array<std::uint8_t, 15> kShortBits2 = {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4};

// A symbol set: each slot holds a symbol in its high byte and a use counter in its low byte;
// `place` maps a counter value to the next slot a symbol with that count moves to.
struct SymbolSet {
    std::array<std::uint16_t, 256> slots{};
    std::array<std::uint8_t, 256> place{};

    // Resets the counters: slots fall into eight bands of 32 with counters 7 down to 0.
    void rebalance()
    {
        // Slots 0 to 31 get counter 7, slots 32 to 63 get 6, and so on; the symbols in the high
        // bytes stay where they are.
        for (int i = 0; i < 256; ++i)
            slots[i] = static_cast<std::uint16_t>((slots[i] & 0xFF00) | (7 - i / 32));
        place.fill(0);
        // Each counter value points at the start of the band above its own: counter 6 at slot 32's
        // band is given 32, counter 0 is given 224, and 7 keeps the 0 from the fill.
        for (int band = 6; band >= 0; --band)
            place[band] = static_cast<std::uint8_t>((7 - band) * 32);
    }

    // The slot's value; its counter goes up and it swaps toward the front, rebalancing when the
    // counter would pass `limit` (or wrap, with limit 0xFF).
    std::uint16_t use(std::uint32_t slot, std::uint32_t limit)
    {
        std::uint16_t value;
        std::uint8_t target;
        // After a rebalance the slot is read again, because its counter has changed. It is then at
        // most 7, so the second pass succeeds with the limits used here.
        for (;;) {
            value = slots[slot];
            // Read before it is advanced. As a byte it wraps at 256, which keeps the target inside
            // slots.
            target = place[value & 0xFF]++;
            value = static_cast<std::uint16_t>(value + 1);
            // With limit 0xFF a low byte of zero means the counter carried into the symbol byte;
            // that value is dropped by rebalancing and reading afresh.
            if ((limit == 0xFF ? (value & 0xFF) != 0 : (value & 0xFF) <= limit))
                break;
            rebalance();
        }
        std::uint16_t old = slots[slot];
        // The displaced entry takes the vacated slot, so the set stays a permutation of its
        // symbols; when slot equals target only the counter changes.
        slots[slot] = slots[target];
        slots[target] = value;
        return old;
    }
};

class Rar15Decoder {
public:
    // Writes through out without owning it; the buffer must hold size bytes and outlive the
    // decoder, as must the packed data.
    Rar15Decoder(std::span<const std::uint8_t> packed, std::uint8_t* out, std::size_t size, std::uint32_t dictionary)
        : in_(packed), out_(out), size_(size), dictionary_(dictionary)
    {
        for (int i = 0; i < 256; ++i) {
            literals_.slots[i] = static_cast<std::uint16_t>(i << 8);
            distances_.slots[i] = static_cast<std::uint16_t>(i << 8);
            shortDistances_[i] = static_cast<std::uint16_t>(i);
            // Flag bytes start in descending order after zero: slot 0 holds 0, slot 1 holds 0xFF,
            // slot 255 holds 1.
            flags_.slots[i] = static_cast<std::uint16_t>(((256 - i) & 0xFF) << 8);
        }
        // Only the distance set starts with banded counters; the literal and flag sets start with
        // all counters at zero.
        distances_.rebalance();
    }

    // Decodes until the output is full. The adaptive state is not reset, so a decoder object
    // serves for one stream.
    bool run(std::string& error)
    {
        if (size_ == 0)
            return true;
        readFlags();
        flagsLeft_ = 8;
        while (pos_ < size_) {
            if (in_.overrun())
                return fail(error, "packed data ends early");
            bool ok;
            // Stream mode spends no flag bits. Otherwise flag 1 picks the currently favoured kind,
            // 01 the other one and 00 a short match.
            if (streamMode_) {
                ok = literal();
            } else if (nextFlag()) {
                ok = lzPreferred() ? longMatch() : literal();
            } else if (nextFlag()) {
                ok = lzPreferred() ? literal() : longMatch();
            } else {
                ok = shortMatch();
            }
            if (!ok)
                return fail(error, error_);
        }
        // The last item may itself have read past the end, which the check at the top of the loop
        // would not see.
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

    // Both weights start equal, and a tie favours literals.
    bool lzPreferred() const { return lzWeight_ > literalWeight_; }

    bool nextFlag()
    {
        if (--flagsLeft_ < 0) {
            readFlags();
            // Seven, not eight, because one flag of the new byte is consumed by this same call.
            flagsLeft_ = 7;
        }
        bool set = (flagBits_ & 0x80) != 0;
        flagBits_ <<= 1;
        return set;
    }

    std::uint32_t decode(const FixedCode& code)
    {
        // No code is longer than 12 bits, so the low four bits are cleared.
        std::uint32_t field = in_.peek16() & 0xFFF0;
        int length = code.firstLength;
        int band = 0;
        while (code.limits[static_cast<std::size_t>(band)] <= field) {
            ++band;
            ++length;
        }
        in_.skip(length);
        std::uint32_t base = band ? code.limits[static_cast<std::size_t>(band - 1)] : 0;
        return ((field - base) >> (16 - length)) + code.offsets[static_cast<std::size_t>(length)];
    }

    void readFlags()
    {
        std::uint32_t slot = decode(kRank2);
        if (slot >= 256)
            return;  // a corrupt stream: keep the old flags
        flagBits_ = flags_.use(slot, 0xFF) >> 8;
    }

    bool copy(std::uint32_t distance, std::uint32_t length)
    {
        // A repeat before any match has length 0 and must pass without the distance test.
        if (length == 0)
            return true;
        if (distance == 0 || distance > pos_ || distance > dictionary_) {
            error_ = "match reaches before the start of the window";
            return false;
        }
        // A match may run past the end of the output; the excess is dropped.
        std::size_t count = std::min<std::size_t>(length, size_ - pos_);
        std::uint8_t* dst = out_ + pos_;
        const std::uint8_t* src = dst - distance;
        // Must go forward byte by byte, since source and target may overlap: distance 1 with
        // length 5 repeats the previous byte five times.
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = src[i];
        pos_ += count;
        return true;
    }

    void remember(std::uint32_t distance, std::uint32_t length)
    {
        // oldDistPtr_ names the slot to be overwritten next, which is also the oldest of the four.
        oldDist_[oldDistPtr_] = distance;
        oldDistPtr_ = (oldDistPtr_ + 1) & 3;
        lastDist_ = distance;
        lastLength_ = length;
    }

    bool shortMatch()
    {
        literalRun_ = 0;
        std::uint32_t field = in_.peek16();
        // After two repeats a single bit comes first: 1 repeats once more and leaves the count at
        // 2, 0 means an ordinary code follows, so that bit is shifted out of field.
        if (repeatCount_ == 2) {
            in_.skip(1);
            if (field >= 0x8000)
                return copy(lastDist_, lastLength_);
            field <<= 1;
            repeatCount_ = 0;
        }
        field = (field >> 8) & 0xFF;
        const bool wide = shortAverage_ >= 37;
        const auto& prefixes = wide ? kShortPrefix2 : kShortPrefix1;
        const auto& widths = wide ? kShortBits2 : kShortBits1;
        const std::size_t switchable = wide ? 3 : 1;
        std::size_t code = 0;
        int bits = 0;
        for (; code < prefixes.size(); ++code) {
            // The switch decides whether 0xa0 takes 3 or 4 bits. With 3 bits it also covers 0xb0,
            // and as the first match wins, entry 14 is reachable only with 4.
            bits = code == switchable ? shortSwitch_ + 3 : widths[code];
            // Compares the top bits only: for 3 bits the mask is 0xE0, so field 0xB5 matches
            // prefix 0xa0.
            if (((field ^ prefixes[code]) & ~(0xFFu >> bits) & 0xFF) == 0)
                break;
        }
        if (code == prefixes.size()) {
            error_ = "invalid short match code";
            return false;
        }
        in_.skip(bits);

        if (code == 9) {
            ++repeatCount_;
            return copy(lastDist_, lastLength_);
        }
        if (code == 14) {
            repeatCount_ = 0;
            std::uint32_t length = decode(kLength2) + 5;
            // Fifteen bits from the stream with the top bit forced, giving 0x8000 to 0xFFFF.
            std::uint32_t distance = (in_.peek16() >> 1) | 0x8000;
            in_.skip(15);
            // The distance becomes the last match but does not enter the ring of four.
            lastLength_ = length;
            lastDist_ = distance;
            return copy(distance, length);
        }
        repeatCount_ = 0;
        if (code > 9) {
            // Code 10 takes the newest remembered distance and code 13 the oldest.
            std::uint32_t distance = oldDist_[(oldDistPtr_ - (code - 9)) & 3];
            std::uint32_t length = decode(kLength1) + 2;
            // The largest length code together with code 10 is no match: it flips the width switch
            // and writes nothing.
            if (length == 0x101 && code == 10) {
                shortSwitch_ ^= 1;
                return true;
            }
            if (distance > 256)
                ++length;
            if (distance >= farDistance_)
                ++length;
            remember(distance, length);
            return copy(distance, length);
        }
        // A decaying sum: a steady code 2 settles at 30 and a steady code 3 at 45, on either side
        // of the 37 that selects the second prefix table.
        shortAverage_ += static_cast<std::uint32_t>(code);
        shortAverage_ -= shortAverage_ >> 4;
        std::uint32_t rank = decode(kRank2) & 0xFF;
        std::uint32_t distance = shortDistances_[rank];
        // The distance moves one place forward at each use, so frequent ones drift to low ranks
        // with shorter codes.
        if (rank > 0) {
            shortDistances_[rank] = shortDistances_[rank - 1];
            shortDistances_[rank - 1] = static_cast<std::uint16_t>(distance);
        }
        std::uint32_t length = static_cast<std::uint32_t>(code) + 2;
        // The table holds distances less one, so 0 to 255 stand for 1 to 256.
        distance += 1;
        remember(distance, length);
        return copy(distance, length);
    }

    bool longMatch()
    {
        literalRun_ = 0;
        lzWeight_ += 16;
        // From the initial 0x80 the eighth long match reaches 0x100; the weight drops to 0x90 and
        // the rival's is halved, so recent choices count more.
        if (lzWeight_ > 0xFF) {
            lzWeight_ = 0x90;
            literalWeight_ >>= 1;
        }
        // Kept because the choice of farDistance_ below depends on the average before this match.
        const std::uint32_t oldLongAverage = longAverage_;
        std::uint32_t length;
        if (longAverage_ >= 122) {
            length = decode(kLength2);
        } else if (longAverage_ >= 64) {
            length = decode(kLength1);
        } else {
            std::uint32_t field = in_.peek16();
            // Eight or more leading zeros mean a plain 16-bit length; otherwise the count of zeros
            // before the first 1 is the length, so bits 001 give 2.
            if (field < 0x100) {
                length = field;
                in_.skip(16);
            } else {
                length = 0;
                while (((field << length) & 0x8000) == 0)
                    ++length;
                in_.skip(static_cast<int>(length) + 1);
            }
        }
        longAverage_ += length;
        longAverage_ -= longAverage_ >> 5;

        std::uint32_t rank;
        if (distanceAverage_ > 0x28FF)
            rank = decode(kRank2);
        else if (distanceAverage_ > 0x6FF)
            rank = decode(kRank1);
        else
            rank = decode(kRank0);
        // The average takes the rank as decoded, even 256; only the table lookup below masks it.
        distanceAverage_ += rank;
        distanceAverage_ -= distanceAverage_ >> 8;
        std::uint32_t high = distances_.use(rank & 0xFF, 0xFF) & 0xFF00u;
        // The symbol supplies the upper eight bits and the stream the lower seven: symbol 2 and
        // next byte 0x54 give 0x254 >> 1 = 298.
        std::uint32_t distance = (high | (in_.peek16() >> 8)) >> 1;
        in_.skip(7);

        const std::uint32_t oldZeroAverage = zeroAverage_;
        // Tests the length as coded, so this must come before the additions below.
        if (length != 1 && length != 4) {
            if (length == 0 && distance <= farDistance_) {
                ++zeroAverage_;
                zeroAverage_ -= zeroAverage_ >> 8;
            } else if (zeroAverage_ > 0) {
                --zeroAverage_;
            }
        }
        length += 3;
        // The coded length 0 becomes 11 at distance 100, 3 at distance 300 and 4 at the far limit.
        if (distance >= farDistance_)
            ++length;
        if (distance <= 256)
            length += 8;
        // Set after the comparisons above, so the new limit applies from the next match on.
        farDistance_ = (oldZeroAverage > 0xB0 || (literalAverage_ >= 0x2A00 && oldLongAverage < 0x40)) ? 0x7F00 : 0x2001;
        remember(distance, length);
        return copy(distance, length);
    }

    bool literal()
    {
        std::uint32_t field = in_.peek16();
        std::uint32_t rank;
        if (literalAverage_ > 0x75FF)
            rank = decode(kRank4);
        else if (literalAverage_ > 0x5DFF)
            rank = decode(kRank3);
        else if (literalAverage_ > 0x35FF)
            rank = decode(kRank2);
        else if (literalAverage_ > 0x0DFF)
            rank = decode(kRank1);
        else
            rank = decode(kRank0);
        // Rank 256 folds to 0 here; stream mode tells the two apart by field, since a true rank 0
        // has a code below 0x1000.
        rank &= 0xFF;
        if (streamMode_) {
            // Rank 0 escapes: leave stream mode, or a short match of length 3 or 4.
            if (rank == 0 && field > 0xFFF)
                rank = 0x100;
            if (rank == 0) {
                std::uint32_t escape = in_.peek16();
                in_.skip(1);
                if (escape & 0x8000) {
                    literalRun_ = 0;
                    // Stream mode is entered with no flags left, so the next item starts with a
                    // new flag byte.
                    streamMode_ = false;
                    return true;
                }
                std::uint32_t length = (escape & 0x4000) ? 4 : 3;
                in_.skip(1);
                std::uint32_t distance = decode(kRank2);
                // Rank 3 followed by the bits 00010 gives 3 * 32 + 2 = 98. This match leaves the
                // remembered distances alone.
                distance = (distance << 5) | (in_.peek16() >> 11);
                in_.skip(5);
                return copy(distance, length);
            }
            // Rank 0 is taken by the escape, so literals sit one higher in stream mode and 1 to
            // 256 map back to 0 to 255.
            --rank;
        } else if (literalRun_++ >= 16 && flagsLeft_ == 0) {
            // Needs more than 16 literals in a row and a used-up flag byte; the current literal is
            // still written below.
            streamMode_ = true;
        }
        literalAverage_ += rank;
        literalAverage_ -= literalAverage_ >> 8;
        literalWeight_ += 16;
        if (literalWeight_ > 0xFF) {
            literalWeight_ = 0x90;
            lzWeight_ >>= 1;
        }
        // Read before use() moves the symbol to another slot.
        out_[pos_++] = static_cast<std::uint8_t>(literals_.slots[rank] >> 8);
        literals_.use(rank, 0xA1);
        return true;
    }

    BitReader in_;
    std::uint8_t* out_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint32_t dictionary_;
    const char* error_ = "corrupt packed data";

    SymbolSet literals_, distances_, flags_;
    std::array<std::uint16_t, 256> shortDistances_{};

    // About 256 times the recent mean rank; this start value selects kRank1 for the first literal.
    std::uint32_t literalAverage_ = 0x3500;
    std::uint32_t distanceAverage_ = 0;
    std::uint32_t shortAverage_ = 0;
    std::uint32_t longAverage_ = 0;
    std::uint32_t zeroAverage_ = 0;
    std::uint32_t literalRun_ = 0;
    std::uint32_t shortSwitch_ = 0;
    std::uint32_t farDistance_ = 0x2001;
    std::uint32_t literalWeight_ = 0x80;
    std::uint32_t lzWeight_ = 0x80;
    int flagsLeft_ = 0;
    std::uint32_t flagBits_ = 0;
    bool streamMode_ = false;
    // Counts repeats since the last other short match; literals and long matches do not reset it.
    int repeatCount_ = 0;

    std::array<std::uint32_t, 4> oldDist_{};
    std::uint32_t oldDistPtr_ = 0;
    std::uint32_t lastDist_ = 0;
    std::uint32_t lastLength_ = 0;
};

}  // namespace

bool unpackRar15(std::span<const std::uint8_t> packed, std::size_t unpackedSize,
                 std::uint32_t dictionarySize, std::vector<std::uint8_t>& out, std::string& error)
{
    return unpackWith<Rar15Decoder>(packed, unpackedSize, dictionarySize, out, error);
}

}  // namespace velmora::media
