// RAR 2.0 packer. Mirrors the decoder's state (last four distances, last match, old tables,
// audio predictors) so that every code it writes means what it meant to write.
#include "media/rar20_pack.h"

#include <algorithm>
#include <array>
#include <queue>

#include "media/rar20_tables.h"

namespace velmora::media {
namespace {

// Collects bits into bytes, highest bit first, which is the order the decoder reads them in. Bits
// gather in current_ until count_ reaches eight, so codes and tables follow one another without
// byte alignment.
class BitWriter {
public:
    // Writes the low bits of value from the top down; with bits at 0 it writes nothing, so a
    // symbol whose code length is 0 would vanish from the stream without notice.
    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                out.push_back(current_);
                current_ = 0;
                count_ = 0;
            }
        }
    }
    std::vector<std::uint8_t> finish()
    {
        // The last partial byte is shifted up so its unused low bits are zero: with three bits 101
        // pending, 0xA0 is written.
        if (count_)
            out.push_back(static_cast<std::uint8_t>(current_ << (8 - count_)));
        // The decoder peeks 16 bits ahead of the last code; give it real bytes to peek at.
        out.push_back(0);
        out.push_back(0);
        // The buffer is moved out, so finish() ends the life of this writer and is called once,
        // after the last put().
        return std::move(out);
    }
    std::vector<std::uint8_t> out;

private:
    std::uint8_t current_ = 0;
    int count_ = 0;
};

// Huffman code lengths of at most 15 bits; unused symbols get 0, a lone symbol gets 1.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint64_t> freq, int maxBits = 15)
{
    const std::size_t n = freq.size();
    std::vector<std::uint8_t> lengths(n, 0);
    // Each pass builds a whole Huffman tree. If the deepest leaf exceeds maxBits, the weights are
    // flattened and the tree is built again.
    for (;;) {
        std::vector<int> used;
        for (std::size_t i = 0; i < n; ++i)
            if (freq[i])
                used.push_back(static_cast<int>(i));
        if (used.empty())
            return lengths;
        // With one used symbol there is nothing to merge and its depth would be 0, which means
        // unused, so it is given one bit here.
        if (used.size() == 1) {
            lengths[static_cast<std::size_t>(used[0])] = 1;
            return lengths;
        }
        // A leaf has left at -1 and keeps its symbol in right; an inner node keeps two indexes
        // into nodes.
        struct Node {
            std::uint64_t weight;
            int left, right;
        };
        std::vector<Node> nodes;
        using Item = std::pair<std::uint64_t, int>;
        // The lightest pair comes out first. Ties go to the lower node index, so the same
        // frequencies give the same lengths.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (int s : used) {
            nodes.push_back({freq[static_cast<std::size_t>(s)], -1, s});
            queue.push({nodes.back().weight, static_cast<int>(nodes.size() - 1)});
        }
        while (queue.size() > 1) {
            auto [wa, a] = queue.top();
            queue.pop();
            auto [wb, b] = queue.top();
            queue.pop();
            nodes.push_back({wa + wb, a, b});
            queue.push({wa + wb, static_cast<int>(nodes.size() - 1)});
        }
        int maxDepth = 0;
        std::vector<std::pair<int, int>> stack = {{queue.top().second, 0}};
        std::fill(lengths.begin(), lengths.end(), 0);
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (nodes[static_cast<std::size_t>(node)].left < 0) {
                lengths[static_cast<std::size_t>(nodes[static_cast<std::size_t>(node)].right)] =
                    static_cast<std::uint8_t>(std::min(depth, 255));
                maxDepth = std::max(maxDepth, depth);
            } else {
                stack.push_back({nodes[static_cast<std::size_t>(node)].left, depth + 1});
                stack.push_back({nodes[static_cast<std::size_t>(node)].right, depth + 1});
            }
        }
        if (maxDepth <= maxBits)
            return lengths;
        // Halving rounds up, so a used symbol never drops to 0 and loses its code: 5 becomes 3 and
        // 1 stays 1. Repeated passes bring the weights closer together, which makes the tree
        // shallower until it fits.
        for (auto& f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}

// Canonical codes in the decoder's order: shorter codes first, then by symbol.
std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<std::uint32_t, 17> count{}, next{};
    for (auto l : lengths)
        if (l)
            count[l]++;
    std::uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        // The first code of a length follows the last code of the length before it, with a zero
        // bit appended. Lengths {2, 1, 3, 3} start at 0 for one bit, 2 for two bits and 6 for
        // three, giving the codes 10, 0, 110 and 111.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

// One step of a block, kept until the whole block has been parsed, because the Huffman tables are
// written ahead of the data and depend on all its symbols.
struct Token {
    std::uint16_t symbol;        // main symbol, or audio delta (with channel)
    std::uint8_t channel = 0;
    std::uint8_t extraSymbol = 0xFF;  // distance symbol (matches) or rep-length symbol
    // The Bits field is the width of the raw extra bits and the Count field is the value written
    // in them, not a number of items; the same holds for the distance pair below.
    std::uint32_t lengthBits = 0, lengthCount = 0;
    std::uint32_t distBits = 0, distCount = 0;
};

// Walks down from the last slot to the highest base not above value; base 0 at slot 0 ends the
// walk. For 37 it stops at slot 16 with base 32, leaving 5 for the three extra bits.
int lengthSlot(std::uint32_t value)  // value in 0..255
{
    int slot = 27;
    while (kLengthBase[slot] > value)
        --slot;
    return slot;
}

// The same walk over the distance bases. Distance 100 comes in as 99 and gives slot 13 with base
// 96, leaving 3 for five extra bits. The value must stay below 1 << 20, the end of the last slot.
int distSlot(std::uint32_t value)  // distance - 1
{
    int slot = 47;
    while (kDistBase[slot] > value)
        --slot;
    return slot;
}

class Packer {
public:
    Packer(std::span<const std::uint8_t> data, const Rar20PackOptions& options)
        : data_(data), options_(options), head_(1u << 16, -1), chain_(data.size(), -1)
    {
        // The upper bound is the farthest distance the last distance slot can express. The block
        // size has a minimum as well, since a size of 0 would keep run() from moving forward.
        options_.dictionarySize = std::clamp<std::uint32_t>(options_.dictionarySize, 1u << 16, 1u << 20);
        options_.audioChannels = std::clamp(options_.audioChannels, 0, kMaxChannels);
        options_.blockSize = std::max<std::size_t>(options_.blockSize, 64);
    }

    std::vector<std::uint8_t> run()
    {
        std::size_t pos = 0;
        int blockIndex = 0;
        bool first = true;
        // The check of first makes empty input still produce one block, because the decoder reads
        // a set of tables before anything else.
        while (pos < data_.size() || first) {
            bool audio = options_.audioChannels > 0 && (!options_.alternateModes || blockIndex % 2 == 1);
            std::size_t end = std::min(data_.size(), pos + options_.blockSize);
            std::vector<Token> tokens;
            if (audio) {
                // Reading audio tables sets the channel count and may restart the channel cycle.
                channels_ = options_.audioChannels;
                if (channel_ >= channels_)
                    channel_ = 0;
                pos = audioTokens(pos, end, tokens);
            }
            else
                pos = lzTokens(pos, end, tokens);
            // Decided after parsing, when pos shows whether input is left. The last block carries
            // no new-tables code, as the decoder stops once its output is full.
            bool last = pos >= data_.size();
            writeBlock(tokens, audio, !first, last);
            first = false;
            ++blockIndex;
        }
        return out_.finish();
    }

private:
    // Needs three readable bytes at i. Different triples can share a value, so matchLength()
    // compares the real bytes of each candidate.
    std::uint32_t hashAt(std::size_t i) const
    {
        return ((data_[i] << 8) ^ (data_[i + 1] << 4) ^ data_[i + 2]) & 0xFFFF;
    }
    // Puts i at the front of its hash list, so following chain_ leads from newer to older
    // positions. The last two bytes of the input start no triple and are left out.
    void insert(std::size_t i)
    {
        if (i + 2 < data_.size()) {
            std::uint32_t h = hashAt(i);
            chain_[i] = head_[h];
            head_[h] = static_cast<std::int64_t>(i);
        }
    }
    // dist may be smaller than the result: the compared bytes then overlap the match itself, as in
    // the decoder's forward copy, so a run of one byte matches at distance 1. The caller keeps
    // dist between 1 and pos, and limit within the input.
    std::size_t matchLength(std::size_t pos, std::size_t dist, std::size_t limit) const
    {
        std::size_t n = 0;
        while (n < limit && data_[pos + n] == data_[pos + n - dist])
            ++n;
        return n;
    }

    // Records a match the way the decoder will: the distance goes into the cache of four.
    void remember(std::uint32_t length, std::uint32_t distance)
    {
        // Every kind of match is stored, including one that reuses a cached distance, so the cache
        // can hold duplicates. The decoder does the same, and skipping one would shift the meaning
        // of codes 257 to 260.
        oldDist_[oldDistPtr_++ & 3] = distance;
        lastDist_ = distance;
        lastLength_ = length;
    }

    // Extra length the decoder adds by itself for far distances, which has to be subtracted before
    // coding. Distance 0x3000 gives 2 here but 1 in matchBonus(), as new matches have no step at
    // 0x101.
    static std::uint32_t repBonus(std::uint32_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }
    static std::uint32_t matchBonus(std::uint32_t d) { return (d >= 0x2000) + (d >= 0x40000); }

    std::size_t lzTokens(std::size_t pos, std::size_t end, std::vector<Token>& tokens)
    {
        while (pos < end) {
            // Stopping at end keeps a match inside its block, and 258 is the longest near match:
            // length code 255 plus 3.
            std::size_t limit = std::min<std::size_t>(end - pos, 255 + 3);
            std::size_t reach = std::min<std::size_t>(pos, options_.dictionarySize);
            // The last match, then the four cached distances, then the hash chain.
            if (lastLength_ >= 2 && lastDist_ <= reach && lastLength_ <= limit &&
                matchLength(pos, lastDist_, lastLength_) == lastLength_) {
                // Code 256 carries neither length nor distance, so it fits only when the full
                // previous length matches again. It is taken at once, without looking for
                // something longer.
                tokens.push_back({256});
                advance(pos, lastLength_);
                remember(lastLength_, lastDist_);
                continue;
            }
            std::size_t bestLen = 0, bestDist = 0;
            // Tells which code the best match needs: 1 to 4 for a cached distance, -1 for a new
            // length and distance, -2 for a two-byte short match.
            int bestRep = -1;
            for (int k = 1; k <= 4; ++k) {
                // oldDistPtr_ is the slot to be filled next, so k = 1 is the newest distance.
                // After five matches the pointer is 5 and k = 1 reads slot 0, where the fifth was
                // stored. A zero is a slot not filled yet.
                std::uint32_t d = oldDist_[(oldDistPtr_ - static_cast<std::uint32_t>(k)) & 3];
                if (d == 0 || d > reach)
                    continue;
                std::size_t n = matchLength(pos, d, limit);
                std::uint32_t minLen = 2 + repBonus(d);
                // Cuts the match to length code 255. At distance 5 the minimum is 2, so a match of
                // 258 is taken as 257.
                n = std::min<std::size_t>(n, minLen + 255);
                if (n >= minLen && n > bestLen) {
                    bestLen = n, bestDist = d, bestRep = k;
                }
            }
            if (pos + 2 < data_.size()) {
                // Bounds the work on input with long hash lists: at most 48 candidates are
                // compared.
                int chainLeft = 48;
                for (std::int64_t cand = head_[hashAt(pos)]; cand >= 0 && chainLeft-- > 0; cand = chain_[static_cast<std::size_t>(cand)]) {
                    std::size_t d = pos - static_cast<std::size_t>(cand);
                    // The list runs from near to far, so the remaining candidates are out of reach
                    // too.
                    if (d > reach)
                        break;
                    std::size_t n = matchLength(pos, d, limit);
                    std::uint32_t minLen = 3 + matchBonus(static_cast<std::uint32_t>(d));
                    // A candidate has to be at least two bytes longer than the best so far: after
                    // a cached match of 5 it takes 7. This favours cached and nearer distances,
                    // which tend to need fewer bits.
                    if (n >= minLen && n > bestLen + 1) {
                        bestLen = n, bestDist = d, bestRep = -1;
                    }
                }
            }
            if (bestLen == 0 && pos >= 1) {
                // Probes a few distances instead of searching them all: 1, 3, 9, 27, 81 and 243.
                // Short codes reach up to 256. With one byte left before the block end, limit is 1
                // and no probe can succeed.
                for (std::size_t d = 1; d <= std::min<std::size_t>(reach, 256); d *= 3) {
                    if (matchLength(pos, d, std::min<std::size_t>(limit, 2)) == 2) {
                        bestLen = 2, bestDist = d, bestRep = -2;
                        break;
                    }
                }
            }
            if (bestLen == 0) {
                // A literal does not go through remember(), so the last match and the cached
                // distances stay as they are, just as in the decoder.
                tokens.push_back({data_[pos]});
                advance(pos, 1);
                continue;
            }
            auto d = static_cast<std::uint32_t>(bestDist);
            auto len = static_cast<std::uint32_t>(bestLen);
            Token t{};
            if (bestRep > 0) {
                // Takes off what the decoder will add back: length 10 at distance 0x3000 gives 10
                // - 2 - 2 = 6.
                std::uint32_t code = len - 2 - repBonus(d);
                int slot = lengthSlot(code);
                t.symbol = static_cast<std::uint16_t>(256 + bestRep);
                t.extraSymbol = static_cast<std::uint8_t>(slot);
                t.lengthBits = kLengthBits[slot];
                t.lengthCount = code - kLengthBase[slot];
            } else if (bestRep == -2) {
                // Distance 27 is looked up as 26: slot 3 with base 16, so symbol 264 and the value
                // 10 in four extra bits.
                int slot = 7;
                while (kShortBase[slot] > d - 1)
                    --slot;
                t.symbol = static_cast<std::uint16_t>(261 + slot);
                t.distBits = kShortBits[slot];
                t.distCount = d - 1 - kShortBase[slot];
            } else {
                // Lengths above the coded range of a far match are cut to fit.
                std::uint32_t code = std::min<std::uint32_t>(len - 3 - matchBonus(d), 255);
                len = code + 3 + matchBonus(d);
                int slot = lengthSlot(code);
                // Length 12 at distance 10000 has a bonus of 1, so the length code is 8: slot 8,
                // symbol 278. The distance goes in as 9999: slot 26 with base 8192, leaving 1807
                // for twelve extra bits.
                int ds = distSlot(d - 1);
                t.symbol = static_cast<std::uint16_t>(270 + slot);
                t.lengthBits = kLengthBits[slot];
                t.lengthCount = code - kLengthBase[slot];
                t.extraSymbol = static_cast<std::uint8_t>(ds);
                t.distBits = kDistBits[ds];
                t.distCount = d - 1 - kDistBase[ds];
            }
            tokens.push_back(t);
            advance(pos, len);
            remember(len, d);
        }
        return pos;
    }

    // Enters all covered positions into the hash lists, not just the first, so later matches can
    // also start inside this one.
    void advance(std::size_t& pos, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            insert(pos + i);
        pos += count;
    }

    std::size_t audioTokens(std::size_t pos, std::size_t end, std::vector<Token>& tokens)
    {
        for (; pos < end; ++pos) {
            Rar20AudioChannel& v = audio_[channel_];
            int predicted = v.predict(channelDelta_);
            // The error is taken modulo 256. With 10 predicted and 13 in the input it is 253, and
            // the decoder gets (10 - 253) & 0xFF = 13 back.
            int delta = (predicted - data_[pos]) & 0xFF;
            // Run for its effect on the predictor, once per byte and after predict(), so that its
            // weights follow the decoder's. channelDelta_ is shared: the value left here feeds the
            // prediction of the next channel.
            v.update(predicted, delta, channelDelta_);
            tokens.push_back({static_cast<std::uint16_t>(delta), static_cast<std::uint8_t>(channel_)});
            // Audio bytes are entered as well, because a later LZ block may match back into them.
            insert(pos);
            if (++channel_ >= channels_)
                channel_ = 0;
        }
        return pos;
    }

    // Goes over the tokens twice: first to count symbols and build the tables, then to write the
    // codes. Both passes must agree on which symbols a token uses, or a symbol would get length 0
    // and write no bits.
    void writeBlock(const std::vector<Token>& tokens, bool audio, bool notFirst, bool last)
    {
        // Prepare the table-switch code at the end of this block unless it is the last one.
        int channels = audio ? options_.audioChannels : 1;
        int tableSize = audio ? kAudioSize * channels : kMainSize + kDistSize + kRepSize;
        std::vector<std::uint64_t> freq(static_cast<std::size_t>(tableSize), 0);
        int endChannel = audio ? channel_ : 0;  // where the decoder will read the new-tables code
        for (const Token& t : tokens) {
            if (audio) {
                freq[static_cast<std::size_t>(t.channel * kAudioSize + t.symbol)]++;
            } else {
                freq[t.symbol]++;
                if (t.symbol >= 270)
                    freq[static_cast<std::size_t>(kMainSize + t.extraSymbol)]++;
                else if (t.symbol >= 257 && t.symbol <= 260)
                    freq[static_cast<std::size_t>(kMainSize + kDistSize + t.extraSymbol)]++;
            }
        }
        // The closing new-tables code is counted like any other symbol, since it needs a code in
        // the table it is read with.
        if (!last)
            freq[audio ? static_cast<std::size_t>(endChannel * kAudioSize + 256) : 269]++;

        std::vector<std::uint8_t> lengths(static_cast<std::size_t>(tableSize));
        // Each alphabet gets its own tree, but the lengths land in one flat array, which
        // writeTables() codes as a whole.
        auto fill = [&](int offset, int size) {
            std::vector<std::uint64_t> part(freq.begin() + offset, freq.begin() + offset + size);
            auto l = codeLengths(part);
            std::copy(l.begin(), l.end(), lengths.begin() + offset);
        };
        if (audio) {
            for (int c = 0; c < channels; ++c)
                fill(c * kAudioSize, kAudioSize);
        } else {
            fill(0, kMainSize);
            fill(kMainSize, kDistSize);
            fill(kMainSize + kDistSize, kRepSize);
        }
        writeTables(lengths, audio, channels, notFirst && options_.deltaTables);

        std::vector<std::vector<std::uint32_t>> codes;
        std::vector<std::vector<std::uint8_t>> lens;
        // The order of these calls sets the table numbers used by emit(): the channel in audio
        // blocks, otherwise 0 for main symbols, 1 for distances and 2 for repeated-distance
        // lengths.
        auto tableOf = [&](int offset, int size) {
            lens.emplace_back(lengths.begin() + offset, lengths.begin() + offset + size);
            codes.push_back(canonicalCodes(lens.back()));
        };
        if (audio) {
            for (int c = 0; c < channels; ++c)
                tableOf(c * kAudioSize, kAudioSize);
        } else {
            tableOf(0, kMainSize);
            tableOf(kMainSize, kDistSize);
            tableOf(kMainSize + kDistSize, kRepSize);
        }
        auto emit = [&](int table, int symbol) { out_.put(codes[table][symbol], lens[table][symbol]); };
        for (const Token& t : tokens) {
            if (audio) {
                emit(t.channel, t.symbol);
                continue;
            }
            emit(0, t.symbol);
            // The order must follow the decoder's reads: length bits come before the distance
            // symbol for a new match, but after the length symbol for a cached distance.
            if (t.symbol >= 270) {
                if (t.lengthBits)
                    out_.put(t.lengthCount, static_cast<int>(t.lengthBits));
                emit(1, t.extraSymbol);
                if (t.distBits)
                    out_.put(t.distCount, static_cast<int>(t.distBits));
            } else if (t.symbol >= 257 && t.symbol <= 260) {
                emit(2, t.extraSymbol);
                if (t.lengthBits)
                    out_.put(t.lengthCount, static_cast<int>(t.lengthBits));
            } else if (t.symbol >= 261 && t.symbol <= 268) {
                if (t.distBits)
                    out_.put(t.distCount, static_cast<int>(t.distBits));
            }
        }
        if (!last)
            emit(audio ? endChannel : 0, audio ? 256 : 269);
    }

    void writeTables(const std::vector<std::uint8_t>& lengths, bool audio, int channels, bool delta)
    {
        int tableSize = static_cast<int>(lengths.size());
        // The decoder clears its old table when the delta flag is 0, so the differences below must
        // start from zeros too.
        if (!delta)
            oldTable_.fill(0);
        out_.put(audio ? 1 : 0, 1);
        out_.put(delta ? 1 : 0, 1);
        if (audio)
            out_.put(static_cast<std::uint32_t>(channels - 1), 2);
        // Run-length code the lengths: 16 repeats the previous length, 17 and 18 are zero runs.
        struct Item {
            int symbol, extra, bits;
        };
        std::vector<Item> items;
        for (int i = 0; i < tableSize;) {
            int v = lengths[static_cast<std::size_t>(i)];
            int run = 1;
            while (i + run < tableSize && lengths[static_cast<std::size_t>(i + run)] == v)
                ++run;
            // Zero runs are tested first, so code 16 serves nonzero lengths. 140 zeros become one
            // code 18 for 138, with 127 in its extra bits, and two single lengths.
            if (v == 0 && run >= 11) {
                int n = std::min(run, 138);
                items.push_back({18, n - 11, 7});
                i += n;
            } else if (v == 0 && run >= 3) {
                int n = std::min(run, 10);
                items.push_back({17, n - 3, 3});
                i += n;
            } else if (i > 0 && v == lengths[static_cast<std::size_t>(i - 1)] && run >= 3) {
                // The first length of a run is coded alone, as there is nothing equal before it to
                // repeat. Eight equal lengths give one single, a repeat of six and one more
                // single.
                int n = std::min(run, 6);
                items.push_back({16, n - 3, 2});
                i += n;
            } else {
                // The difference to the old length wraps modulo 16: 3 after 5 is coded as 14, and
                // the decoder computes (14 + 5) & 15 = 3.
                items.push_back({(v - oldTable_[static_cast<std::size_t>(i)]) & 15, 0, 0});
                ++i;
            }
        }
        std::vector<std::uint64_t> freq(kBitLenSize, 0);
        for (const Item& it : items)
            freq[static_cast<std::size_t>(it.symbol)]++;
        // The 15-bit limit matters here as well, because each of these lengths is stored in a
        // four-bit field.
        std::vector<std::uint8_t> bitLengths = codeLengths(freq);
        for (auto l : bitLengths)
            out_.put(l, 4);
        std::vector<std::uint32_t> codes = canonicalCodes(bitLengths);
        for (const Item& it : items) {
            out_.put(codes[static_cast<std::size_t>(it.symbol)], bitLengths[static_cast<std::size_t>(it.symbol)]);
            if (it.bits)
                out_.put(static_cast<std::uint32_t>(it.extra), it.bits);
        }
        // Overwrites just the entries of this table; those beyond keep older values, as in the
        // decoder. After a mode switch the next differences are therefore taken against lengths of
        // the other mode.
        std::copy(lengths.begin(), lengths.end(), oldTable_.begin());
    }

    std::span<const std::uint8_t> data_;
    Rar20PackOptions options_;
    // head_ holds the newest position for each hash and chain_ the one before it for each
    // position; -1 ends a list.
    std::vector<std::int64_t> head_, chain_;
    BitWriter out_;
    std::array<std::uint8_t, kOldTableSize> oldTable_{};
    std::array<std::uint32_t, 4> oldDist_{};
    std::uint32_t oldDistPtr_ = 0, lastDist_ = 0, lastLength_ = 0;
    std::array<Rar20AudioChannel, kMaxChannels> audio_{};
    int channels_ = 1, channel_ = 0, channelDelta_ = 0;
};

}  // namespace

// The result stores neither the unpacked size nor the dictionary size. The decoder must be given
// both, with a dictionary no smaller than the clamped one used here, or it can reject far matches.
std::vector<std::uint8_t> packRar20(std::span<const std::uint8_t> data, const Rar20PackOptions& options)
{
    return Packer(data, options).run();
}

}  // namespace velmora::media
