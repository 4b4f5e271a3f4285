// Zstandard frames (see zstd_decompressor.h): frame and block headers, literals (raw, RLE,
// Huffman with one or four streams, the previous block's tree), the sequences with their FSE
// tables (predefined, RLE, described, the previous block's), the repeat offsets, the content
// checksum (the low 32 bits of XXH64).
#include "codecs/zstd_decompressor.h"

#include <algorithm>
#include <cstring>

#include "errors/algorithm_exception.h"
#include "stream/input.h"
#include "stream/output.h"

namespace algorithm {

namespace {

// Turns a run of Zstandard frames into output. process() reads each magic number and passes over
// skippable frames; frame() parses the header, sizes the window buffer and decodes block after
// block, writing each out once it is made. compressedBlock() gets the literals, then the three
// sequence tables, and executeSequences() merges literals and matches into the window. Tables,
// repeat offsets and window live in State and carry over between blocks, so blocks must be decoded
// in order; frame() starts them afresh. Bad data ends in fail(), which throws.
constexpr std::uint32_t BLOCK_MAX = 128 * 1024;
// Bytes before a block that a backward bit stream of fewer than 8 bytes may load, and bytes
// after a buffer's data that a 16-byte copy may read or write.
constexpr std::uint32_t FRONT = 8;
constexpr std::uint32_t SLACK = 32;

const char* const TRUNCATED = "truncated Zstandard data in Decompressor";
const char* const BAD_MAGIC = "not a Zstandard frame in Decompressor";
const char* const RESERVED = "reserved bits set in Zstandard data in Decompressor";
const char* const DICTIONARY =
    "Zstandard frame needs a dictionary in Decompressor: compress the file without one";
const char* const WINDOW_TOO_LARGE =
    "Zstandard window larger than 32 MiB in Decompressor: compress the file at level 20 or "
    "lower, without --long (or with --long=25 at most)";
const char* const CORRUPT = "error in Zstandard compressed data in Decompressor";
const char* const TOO_FAR = "Zstandard offset beyond the window in Decompressor";
const char* const SIZE_MISMATCH = "Zstandard frame content size does not match in Decompressor";
const char* const CHECKSUM = "Zstandard content checksum mismatch in Decompressor";

// Kept out of line so that the hot loops, which are partly forced inline, hold only a call and not
// the building of an exception.
[[noreturn, gnu::noinline]] void fail(const char* message) {
    throw Exception(message, Exception::KIND);
}

// The copy through memcpy allows an address of any alignment, which the bit streams need since
// they move by single bytes.
[[gnu::always_inline]] inline std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Little-endian value of n bytes (0 to 8).
inline std::uint64_t leN(const std::uint8_t* p, unsigned n) {
    // Starts at the highest byte, so that the lowest ends up at the bottom. With n = 0 the result
    // is 0, which frame() relies on for header fields that are absent.
    std::uint64_t v = 0;
    for (unsigned i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

// v must not be zero, as __builtin_clz is undefined for it; callers rule that out first.
// highBit(5) is 2.
inline unsigned highBit(std::uint32_t v) {
    return 31 - __builtin_clz(v);
}

[[gnu::always_inline]] inline std::uint64_t rotl(std::uint64_t v, unsigned n) {
    // n must lie between 1 and 63, since a shift by 64 is undefined.
    return v << n | v >> (64 - n);
}

// Reads count bytes of the `left` the data has.
void readExact(stream::Input& input, std::uint64_t& left, void* buffer, std::uint32_t count) {
    // The limit is tested before reading, so that no byte behind the entry's data is taken from
    // the input. left goes down only when the read was complete.
    if (count > left || stream::readFully(input, buffer, count) != count) fail(TRUNCATED);
    left -= count;
}

// XXH64 with seed 0, fed in pieces.
class Xxh64 {
public:
    // Must run before the first update(), because the accumulators have no initial value. 0 - P1
    // wraps modulo 2^64 as intended.
    void reset() {
        acc_[0] = P1 + P2;
        acc_[1] = P2;
        acc_[2] = 0;
        acc_[3] = 0 - P1;
        held_ = 0;
        total_ = 0;
    }
    // Feeds n bytes (defined with the decoder's hot code).
    void update(const std::uint8_t* p, std::size_t n);
    std::uint64_t digest() const {
        std::uint64_t h;
        // With fewer than 32 bytes no stripe was ever mixed in, so the accumulators are left out
        // and the hash starts from P5.
        if (total_ >= 32) {
            h = rotl(acc_[0], 1) + rotl(acc_[1], 7) + rotl(acc_[2], 12) + rotl(acc_[3], 18);
            for (std::uint64_t a : acc_) h = (h ^ round(0, a)) * P1 + P4;
        } else {
            h = P5;
        }
        h += total_;
        const std::uint8_t* p = stripe_;
        unsigned n = held_;
        // The held bytes are folded in by eights, then one four, then singly. After 45 bytes one
        // stripe is done and 13 are held: one step of 8, one of 4 and one of 1.
        for (; n >= 8; p += 8, n -= 8) h = rotl(h ^ round(0, le64(p)), 27) * P1 + P4;
        if (n >= 4) {
            h = rotl(h ^ leN(p, 4) * P1, 23) * P2 + P3;
            p += 4;
            n -= 4;
        }
        for (; n > 0; ++p, --n) h = rotl(h ^ *p * P5, 11) * P1;
        h = (h ^ h >> 33) * P2;
        h = (h ^ h >> 29) * P3;
        return h ^ h >> 32;
    }

private:
    static constexpr std::uint64_t P1 = 0x9E3779B185EBCA87u, P2 = 0xC2B2AE3D27D4EB4Fu,
                                   P3 = 0x165667B19E3779F9u, P4 = 0x85EBCA77C2B2AE63u,
                                   P5 = 0x27D4EB2F165667C5u;
    [[gnu::always_inline]] static std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
        return rotl(acc + input * P2, 31) * P1;
    }
    [[gnu::always_inline]] void stripe(const std::uint8_t* p) {
        // The four lanes do not depend on one another; digest() joins them.
        for (int i = 0; i < 4; ++i) acc_[i] = round(acc_[i], le64(p + 8 * i));
    }

    std::uint64_t acc_[4];
    // Holds the bytes that do not fill a stripe yet; between calls held_ is below 32.
    std::uint8_t stripe_[32];
    unsigned held_ = 0;
    std::uint64_t total_ = 0;
};

// A backward bit stream: the last byte's highest set bit marks its end, bits are taken from
// there towards the first byte. `used` counts the bits of `word` (loaded at `p`) taken; the
// stream is over-read when more bits were taken than it holds, which finished() and
// overread() tell from the count alone.
struct BackBits {
    // The first byte of the stream, from which left() counts. For a stream shorter than 8 bytes p
    // lies in front of it.
    const std::uint8_t* start;
    // The lowest address p may move to, which keeps reload() from loading words further and
    // further in front of the stream.
    const std::uint8_t* low;
    const std::uint8_t* p;
    std::uint64_t word;
    unsigned used;

    void init(const std::uint8_t* s, std::size_t n) {
        // An empty stream or a zero last byte has no end mark, and highBit() could not take the
        // zero.
        if (n == 0 || s[n - 1] == 0) fail(CORRUPT);
        start = s;
        // The word loaded always ends with the stream's last byte. For n < 8 it starts 8 - n bytes
        // before s, so memory must exist there; at the start of the block buffer the FRONT bytes
        // serve for this.
        p = s + n - 8;
        low = n >= 8 ? s : p;
        word = le64(p);
        // Skips the zeros above the mark and the mark itself. A last byte of 0x05 has its highest
        // bit at 2, so 8 - 2 = 6 bits are taken and the two below remain.
        used = 8 - highBit(s[n - 1]);
    }
    // The next n (0 to 56) bits without taking them.
    [[gnu::always_inline]] std::uint32_t peek(unsigned n) const {
        // The right shift is split because n = 0 would otherwise shift by 64, which is undefined;
        // so it gives 0. The mask keeps the left shift defined when a damaged stream pushes used
        // past 63: the bits are then meaningless, but the count still shows the over-read.
        return static_cast<std::uint32_t>(((word << (used & 63)) >> 1) >> (63 - n));
    }
    [[gnu::always_inline]] std::uint32_t read(unsigned n) {
        const std::uint32_t v = peek(n);
        used += n;
        return v;
    }
    [[gnu::always_inline]] void reload() {
        // Moves p down by the whole bytes used: with used = 21 it moves 2 bytes and used becomes
        // 5. Away from the stream's start at most 7 bits stay used, leaving 57 or more to read. At
        // low the word stays put and used simply grows.
        std::size_t bytes = used >> 3;
        if (bytes > static_cast<std::size_t>(p - low)) bytes = static_cast<std::size_t>(p - low);
        p -= bytes;
        used -= static_cast<unsigned>(bytes * 8);
        word = le64(p);
    }
    // Example: for a stream of 3 bytes p is start - 5, so the count is -40 + 64 = 24 bits less
    // those used. The result is signed because an over-read makes it negative.
    std::ptrdiff_t left() const { return (p - start) * 8 + 64 - static_cast<std::ptrdiff_t>(used); }
    bool finished() const { return left() == 0; }
    bool overread() const { return left() < 0; }
};

// One state of the decoder: it yields symbol, and the next state is base plus the next `bits` bits
// of the stream.
struct FseEntry {
    std::uint16_t base;
    std::uint8_t bits;
    std::uint8_t symbol;
};

struct FseTable {
    unsigned log = 0;
    // Whether the previous block's table may be repeated; whether it is the predefined one,
    // which is then not built again.
    bool valid = false;
    // Stays set over a frame's start, where only valid is cleared. Building a table or setting an
    // RLE one clears it, because the entries are then others.
    bool predefined = false;
    // Room for a log of 9, the largest that compressedBlock() allows.
    FseEntry entries[512];
};

// Builds the decoding table of the normalized counts norm[0..symbols) (-1: "less than one").
void buildFse(FseTable& table, const std::int16_t* norm, unsigned symbols, unsigned log) {
    // Cleared first, so that a table whose building fails halfway is not taken for a usable one.
    table.valid = table.predefined = false;
    const std::uint32_t size = 1u << log;
    std::uint32_t high = size - 1;
    std::uint16_t next[256];
    FseEntry* e = table.entries;
    for (unsigned s = 0; s < symbols; ++s) {
        // A symbol of probability "less than one" gets a single cell, handed out from the top of
        // the table downwards. Its counter of 1 makes the number of bits equal to log, so the next
        // state is read in full.
        if (norm[s] == -1) {
            e[high--].symbol = static_cast<std::uint8_t>(s);
            next[s] = 1;
        } else {
            next[s] = static_cast<std::uint16_t>(norm[s]);
        }
    }
    // For a table size that is a power of two, from 32 up, the step is odd (32 gives 16 + 4 + 3 =
    // 23), so the walk meets every cell once before it returns to 0.
    const std::uint32_t step = (size >> 1) + (size >> 3) + 3, mask = size - 1;
    std::uint32_t position = 0;
    for (unsigned s = 0; s < symbols; ++s)
        for (int i = 0; i < norm[s]; ++i) {
            e[position].symbol = static_cast<std::uint8_t>(s);
            // Cells above high already belong to the "less than one" symbols and are stepped over.
            do position = (position + step) & mask;
            while (position > high);
        }
    // The walk is back at 0 only when the counts have filled the remaining cells exactly.
    if (position != 0) fail(CORRUPT);
    for (std::uint32_t i = 0; i < size; ++i) {
        // The cells of a symbol are numbered on from its count. With log 5 and a count of 3, n is
        // 3, 4, 5: the first takes 4 bits from base 48 - 32 = 16, the others 3 bits from bases 0
        // and 8. Together they cover the states 0 to 31 once each.
        const std::uint32_t n = next[e[i].symbol]++;
        const unsigned bits = log - highBit(n);
        e[i].bits = static_cast<std::uint8_t>(bits);
        e[i].base = static_cast<std::uint16_t>((n << bits) - size);
    }
    table.log = log;
    table.valid = true;
}

// Reads a table description (normalized counts) from src[0..size) and builds the table;
// returns the bytes it took.
std::size_t readFse(FseTable& table, const std::uint8_t* src, std::size_t size, unsigned maxLog,
                    unsigned maxSymbols) {
    std::size_t position = 0;
    // Looks at n bits from position, lowest first. Bytes behind the data count as zero, so the
    // parsing loop may run over the end; the check of taken at the bottom catches that.
    auto peek = [&](unsigned n) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const std::size_t byte = (position >> 3) + i;
            if (byte < size) v |= static_cast<std::uint32_t>(src[byte]) << (8 * i);
        }
        return (v >> (position & 7)) & ((1u << n) - 1);
    };
    const unsigned log = peek(4) + 5;
    position = 4;
    // Tested before anything is built, as the log decides how many entries are written.
    if (log > maxLog) fail(CORRUPT);
    std::int16_t norm[256];
    // One more than the cells still to be given out, so the loop is done when it reaches 1. bits
    // is the width of the longest field that can occur now.
    int remaining = (1 << log) + 1;
    int threshold = 1 << log;
    unsigned bits = log + 1, symbols = 0;
    while (remaining > 1) {
        if (symbols >= maxSymbols) fail(CORRUPT);
        // The number of values that get by with one bit less. With log 5, remaining is 33 and
        // threshold 32, so most is 63 - 33 = 30: if the low five bits are below 30 they are the
        // whole field, else six bits are read, and values from 32 up are lowered by 30. This gives
        // 0 to 33.
        const int most = 2 * threshold - 1 - remaining;
        const int v = static_cast<int>(peek(bits));
        int count;
        if ((v & (threshold - 1)) < most) {
            count = v & (threshold - 1);
            position += bits - 1;
        } else {
            count = v & (2 * threshold - 1);
            if (count >= threshold) count -= most;
            position += bits;
        }
        // Fields hold the count plus one: 0 stands for -1, "less than one", which still uses up a
        // cell, and 1 for a count of zero.
        --count;
        remaining -= count < 0 ? -count : count;
        norm[symbols++] = static_cast<std::int16_t>(count);
        // A zero count is followed by two-bit fields saying how many more zeros come. A 3 means
        // three more and another field after it: 3, 3, 1 adds seven zeros.
        if (count == 0) {
            for (;;) {
                const unsigned repeat = peek(2);
                position += 2;
                for (unsigned i = 0; i < repeat; ++i) {
                    if (symbols >= maxSymbols) fail(CORRUPT);
                    norm[symbols++] = 0;
                }
                if (repeat != 3) break;
            }
        }
        if (remaining < 1) fail(CORRUPT);
        // The fewer cells remain, the narrower the next field, because it need not express counts
        // that no longer fit.
        while (remaining < threshold) {
            --bits;
            threshold >>= 1;
        }
    }
    // The description ends on a byte boundary, so a partly used byte counts as taken.
    const std::size_t taken = (position + 7) >> 3;
    if (remaining != 1 || taken > size) fail(CORRUPT);
    buildFse(table, norm, symbols, log);
    return taken;
}

// A lookup table for literals that compressedBlock() may reuse for a later block of the same
// frame. An index of `bits` stream bits finds the symbol even if its code is shorter, as such a
// symbol fills several cells.
struct HuffTable {
    unsigned bits = 0;
    bool valid = false;
    // Symbol in the low byte, code length in the high one, by the next `bits` bits.
    std::uint16_t entries[1 << 11];
};

// Reads a Huffman tree description and builds the table; returns the bytes it took.
std::size_t readHuffman(HuffTable& table, const std::uint8_t* src, std::size_t size) {
    if (size == 0) fail(CORRUPT);
    std::uint8_t weights[260];
    unsigned count = 0;
    const unsigned header = src[0];
    std::size_t taken;
    // Below 128 the first byte is the size of FSE-coded weights; from 128 up it gives a number of
    // weights stored directly in four bits each.
    if (header < 128) {
        taken = 1 + header;
        if (taken > size || header == 0) fail(CORRUPT);
        FseTable fse;
        const std::size_t described = readFse(fse, src + 1, header, 6, 16);
        BackBits bits;
        bits.init(src + 1 + described, header - described);
        // Two states share the stream. The braces fix the order of evaluation, so the first state
        // is read first.
        unsigned states[2] = {bits.read(fse.log), bits.read(fse.log)};
        bits.reload();
        for (unsigned which = 0;; which ^= 1) {
            // Leaves room for the weight from the other state and for the implied last one:
            // together at most 256 symbols.
            if (count > 254) fail(CORRUPT);
            const FseEntry& e = fse.entries[states[which]];
            weights[count++] = e.symbol;
            states[which] = e.base + bits.read(e.bits);
            bits.reload();
            // The stream has no count of weights. It ends when updating a state takes more bits
            // than there are; the other state still holds one last weight.
            if (bits.overread()) {
                weights[count++] = fse.entries[states[which ^ 1]].symbol;
                break;
            }
        }
        if (count > 255) fail(CORRUPT);
    } else {
        // Example: a first byte of 130 means 3 weights in (3 + 1) / 2 = 2 bytes, so 3 bytes are
        // taken. The high half of a byte comes first.
        count = header - 127;
        taken = 1 + (count + 1) / 2;
        if (taken > size) fail(CORRUPT);
        for (unsigned i = 0; i < count; ++i)
            weights[i] =
                static_cast<std::uint8_t>(i & 1 ? src[1 + i / 2] & 15 : src[1 + i / 2] >> 4);
    }
    std::uint32_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (weights[i] > 11) fail(CORRUPT);
        // A weight w stands for 2^(w-1) cells of the table; weight 0 means that the symbol does
        // not occur.
        if (weights[i] != 0) total += 1u << (weights[i] - 1);
    }
    if (total == 0) fail(CORRUPT);
    // The last symbol's weight is not stored, but follows from what is missing to the next power
    // of two. Weights 2 and 1 give a total of 3, so maxBits is 2, the rest 1 and the last weight
    // 1; the code lengths are 1, 2 and 2.
    const unsigned maxBits = highBit(total) + 1;
    const std::uint32_t rest = (1u << maxBits) - total;
    // The rest must be a single power of two, or no one weight could fill it. The limit of 11 bits
    // is the size of the table's array.
    if (maxBits > 11 || (rest & (rest - 1)) != 0) fail(CORRUPT);
    weights[count++] = static_cast<std::uint8_t>(highBit(rest) + 1);
    // First the cells per weight, stored one place higher, then their running sum: where each
    // weight's cells begin. In the example, weight 1 starts at cell 0 and weight 2 at cell 2.
    std::uint32_t rankStart[13] = {};
    for (unsigned i = 0; i < count; ++i)
        if (weights[i] != 0) rankStart[weights[i] + 1] += 1u << (weights[i] - 1);
    for (unsigned w = 2; w < 13; ++w) rankStart[w] += rankStart[w - 1];
    for (unsigned s = 0; s < count; ++s) {
        const unsigned w = weights[s];
        if (w == 0) continue;
        // The code length is maxBits + 1 - w, so heavier symbols have shorter codes. Symbols of
        // equal weight lie one behind the other in symbol order, which is why rankStart moves on.
        const std::uint16_t entry = static_cast<std::uint16_t>(s | (maxBits + 1 - w) << 8);
        std::uint16_t* to = table.entries + rankStart[w];
        std::fill(to, to + (1u << (w - 1)), entry);
        rankStart[w] += 1u << (w - 1);
    }
    table.bits = maxBits;
    table.valid = true;
    return taken;
}

// The stub's libraries are built for size; the loops that every byte passes through (the
// checksum, the Huffman streams, the sequences) are built for speed. They throw through fail()
// above, which is not: under link-time optimisation GNU ld for PE cannot merge the exception
// family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC push_options
#pragma GCC optimize("O2")
#endif

void Xxh64::update(const std::uint8_t* p, std::size_t n) {
    total_ += n;
    // Bytes held from the last call come first: they are topped up to a full stripe. If that does
    // not succeed, the input is used up and nothing else is to be done.
    if (held_ != 0) {
        const std::size_t take = std::min<std::size_t>(32 - held_, n);
        std::memcpy(stripe_ + held_, p, take);
        held_ += static_cast<unsigned>(take);
        p += take;
        n -= take;
        if (held_ < 32) return;
        stripe(stripe_);
        held_ = 0;
    }
    for (; n >= 32; p += 32, n -= 32) stripe(p);
    // Fewer than 32 bytes are left over, possibly none; they wait for the next call or for
    // digest().
    std::memcpy(stripe_, p, n);
    held_ = static_cast<unsigned>(n);
}

// Decodes `count` literals from one Huffman stream.
void decodeHuffmanStream(const HuffTable& table, const std::uint8_t* src, std::size_t size,
                         std::uint8_t* out, std::size_t count) {
    BackBits bits;
    bits.init(src, size);
    const unsigned n = table.bits;
    std::uint8_t* const end = out + count;
    // One reload is enough for four symbols: at most 7 bits are still used and four codes of 11
    // take 44 more, which is 51 of 64.
    while (end - out >= 4) {
        bits.reload();
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t e = table.entries[bits.peek(n)];
            *out++ = static_cast<std::uint8_t>(e);
            // The lookup took n bits, but only the code's own length counts as used; the others
            // belong to the next symbol.
            bits.used += e >> 8;
        }
    }
    while (out != end) {
        bits.reload();
        const std::uint16_t e = table.entries[bits.peek(n)];
        *out++ = static_cast<std::uint8_t>(e);
        bits.used += e >> 8;
    }
    // The stream must end exactly with the last symbol, so this refuses both bits left over and an
    // over-read.
    if (!bits.finished()) fail(CORRUPT);
}

// The four streams, interleaved while each has at least four symbols to go.
void decodeHuffman4(const HuffTable& table, const std::uint8_t* src, std::size_t size,
                    std::uint8_t* out, std::size_t count) {
    // Six bytes hold the sizes of the first three streams, and each of the four has at least one
    // byte for its end mark.
    if (size < 10) fail(CORRUPT);
    std::size_t sizes[4] = {static_cast<std::size_t>(leN(src, 2)),
                            static_cast<std::size_t>(leN(src + 2, 2)),
                            static_cast<std::size_t>(leN(src + 4, 2)), 0};
    const std::size_t firstThree = sizes[0] + sizes[1] + sizes[2];
    // The fourth size is not stored but is what remains, and it must not be zero.
    if (firstThree + 6 >= size) fail(CORRUPT);
    sizes[3] = size - 6 - firstThree;
    // The first three streams carry the same number of symbols and the last one the rest: 10
    // literals split into 3, 3, 3 and 1. For 5 the first three would need 2 each, more than there
    // are, so the data is refused.
    const std::size_t each = (count + 3) / 4;
    if (3 * each > count) fail(CORRUPT);
    BackBits bits[4];
    const std::uint8_t* from = src + 6;
    for (int i = 0; i < 4; ++i) {
        bits[i].init(from, sizes[i]);
        from += sizes[i];
    }
    const unsigned n = table.bits;
    const std::uint16_t* entries = table.entries;
    // The part that all four streams can do in steps of four: 100 literals give 25 each and a fast
    // part of 24.
    const std::size_t fast = std::min(each, count - 3 * each) & ~std::size_t{3};
    {
        // The four readers in locals, so that they stay in registers.
        BackBits a = bits[0], b = bits[1], c = bits[2], d = bits[3];
        const auto next = [entries, n](BackBits& r) {
            const std::uint16_t e = entries[r.peek(n)];
            r.used += e >> 8;
            return static_cast<std::uint8_t>(e);
        };
        std::uint8_t* const o1 = out + each;
        std::uint8_t* const o2 = out + 2 * each;
        std::uint8_t* const o3 = out + 3 * each;
        for (std::size_t i = 0; i < fast; i += 4) {
            a.reload();
            b.reload();
            c.reload();
            d.reload();
            for (std::size_t k = i; k < i + 4; ++k) {
                out[k] = next(a);
                o1[k] = next(b);
                o2[k] = next(c);
                o3[k] = next(d);
            }
        }
        // The working copies go back, because the loop for the last symbols goes on from where
        // they stand.
        bits[0] = a;
        bits[1] = b;
        bits[2] = c;
        bits[3] = d;
    }
    // Each stream finishes its own quarter alone, and each must end exactly, as in
    // decodeHuffmanStream().
    std::uint8_t* outs[4] = {out + fast, out + each + fast, out + 2 * each + fast,
                             out + 3 * each + fast};
    for (int s = 0; s < 4; ++s) {
        std::uint8_t* const end = out + (s < 3 ? (s + 1) * each : count);
        while (outs[s] != end) {
            bits[s].reload();
            const std::uint16_t e = entries[bits[s].peek(n)];
            *outs[s]++ = static_cast<std::uint8_t>(e);
            bits[s].used += e >> 8;
        }
        if (!bits[s].finished()) fail(CORRUPT);
    }
}

// The codes of literal lengths and match lengths: base value and extra bits.
constexpr std::uint32_t LL_BASE[36] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,   12,   13,   14,   15,    16,    18,
    20, 22, 24, 28, 32, 40, 48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
// A length is its base plus that many extra bits. Code 25 has base 64 and 6 bits, so it covers 64
// to 127, and code 26 goes on at 128.
constexpr std::uint8_t LL_BITS[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  1,  1,
                                      1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::uint32_t ML_BASE[53] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,   14,   15,   16,   17,    18,    19,   20,
    21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,   33,   34,   35,    37,    39,   41,
    43, 47, 51, 59, 67, 83, 99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
// Works like the literal lengths, but the shortest match is 3 bytes. Code 43 has base 131 and 7
// bits, so it covers 131 to 258.
constexpr std::uint8_t ML_BITS[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1, 1,
                                      2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The predefined distributions.
constexpr std::int16_t LL_DEFAULT[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  1,  2,  2,
                                         2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr std::int16_t ML_DEFAULT[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
// With -1 counted as one cell, the counts here add up to 32, the size for the log of 5 that
// compressedBlock() passes. The two tables above add up to 64, for a log of 6. Counts and logs
// must be changed together.
constexpr std::int16_t OF_DEFAULT[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

// 16 bytes at a time; writes and reads up to 15 bytes beyond n.
inline void wildCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    std::uint8_t* const end = to + n;
    // At least 16 bytes are copied whatever n is, so callers leave out empty copies. If both
    // ranges lie in the same buffer, to must be 16 or more bytes behind from, else a step would
    // overlap itself.
    do {
        std::memcpy(to, from, 16);
        to += 16;
        from += 16;
    } while (to < end);
}

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC pop_options
#endif

}  // namespace

// What the decompressor keeps between blocks, frames and calls. The buffers are reused, while
// frame() resets the repeat offsets and the tables' validity.
struct ZstdDecompressor::State {
    // The bytes in front are defined: a short bit stream at the block's start loads them.
    State() { std::memset(blockMemory.get(), 0, FRONT); }

    // Holds the compressed block with FRONT bytes before it and SLACK behind it. Raw literals are
    // used straight from here, so wildCopy() may read past their end.
    std::unique_ptr<std::uint8_t[]> blockMemory{new std::uint8_t[FRONT + BLOCK_MAX + SLACK]};
    std::unique_ptr<std::uint8_t[]> literals{new std::uint8_t[BLOCK_MAX + SLACK]};
    std::unique_ptr<std::uint8_t[]> window;
    // The usable size of window, without the SLACK bytes behind it.
    std::size_t windowAllocated = 0;
    FseTable lengths, offsets, matches;
    HuffTable huffman;
    std::uint32_t repeats[3];
    Xxh64 hash;
    // The bytes of input the data may still take.
    std::uint64_t left = 0;

    std::uint8_t* block() { return blockMemory.get() + FRONT; }
    std::uint64_t frame(stream::Input& input, stream::Output& output);
    // Where the output and the literals stand after the last sequence, so that compressedBlock()
    // can append the literals left over.
    struct Span {
        std::uint8_t* op;
        const std::uint8_t* lit;
    };
    Span executeSequences(std::uint32_t sequences, const std::uint8_t* ip, const std::uint8_t* end,
                          const std::uint8_t* lit, const std::uint8_t* literalEnd, std::uint8_t* op,
                          std::uint8_t* outEnd, const std::uint8_t* history, const char* tooLong,
                          std::uint64_t windowSize);
    std::size_t compressedBlock(std::size_t size, std::uint8_t* out, const std::uint8_t* history,
                                std::size_t limit, const char* tooLong, std::uint64_t windowSize);
    const std::uint8_t* table(FseTable& table, unsigned mode, const std::uint8_t* ip,
                              const std::uint8_t* end, const std::int16_t* defaults,
                              unsigned defaultSymbols, unsigned defaultLog, unsigned symbols,
                              unsigned maxLog);
};

ZstdDecompressor::ZstdDecompressor() : state_(std::make_unique<State>()) {}
ZstdDecompressor::~ZstdDecompressor() = default;

std::uint64_t ZstdDecompressor::process(stream::Input& input, stream::Output& output) {
    return process(input, output, stream::UNKNOWN_SIZE);
}

std::uint64_t ZstdDecompressor::process(stream::Input& input, stream::Output& output,
                                        std::uint64_t size) {
    std::uint64_t total = 0;
    std::uint64_t& left = state_->left;
    left = size;
    // The first pass always runs, so a size of 0 does not count as an empty result but fails as
    // truncated.
    for (bool first = true; first || left != 0; first = false) {
        std::uint8_t magic[4];
        const std::uint32_t got = stream::readFully(
            input, magic, static_cast<std::uint32_t>(std::min<std::uint64_t>(4, left)));
        // Running out of input is fine only between frames. This is how the loop ends when the
        // size is not known.
        if (got == 0 && !first) break;
        if (got < 4) fail(TRUNCATED);
        left -= 4;
        const std::uint32_t number = static_cast<std::uint32_t>(leN(magic, 4));
        // The sixteen magic numbers of skippable frames differ in the low four bits. A four-byte
        // length follows, and the content is passed over but still counts against left.
        if ((number & 0xFFFFFFF0u) == 0x184D2A50u) {
            readExact(input, left, magic, 4);
            const std::uint32_t skip = static_cast<std::uint32_t>(leN(magic, 4));
            if (skip > left || input.skip(skip) != skip) fail(TRUNCATED);
            left -= skip;
            continue;
        }
        if (number != 0xFD2FB528u) fail(BAD_MAGIC);
        total += state_->frame(input, output);
    }
    output.flush();
    return total;
}

std::uint64_t ZstdDecompressor::State::frame(stream::Input& input, stream::Output& output) {
    std::uint8_t header[14];
    readExact(input, left, header, 1);
    const unsigned descriptor = header[0];
    const unsigned sizeFlag = descriptor >> 6;
    const bool singleSegment = (descriptor & 0x20) != 0, checksum = (descriptor & 4) != 0;
    if ((descriptor & 8) != 0) fail(RESERVED);
    static constexpr unsigned DICTIONARY_BYTES[4] = {0, 1, 2, 4};
    const unsigned dictionaryBytes = DICTIONARY_BYTES[descriptor & 3];
    // A size flag of 0 means one byte in a single-segment frame and no size at all otherwise; 1, 2
    // and 3 mean 2, 4 and 8 bytes.
    const unsigned sizeBytes = sizeFlag == 0 ? singleSegment : 1u << sizeFlag;
    // The negated flag counts as 1 for the window byte, which single-segment frames lack. At most
    // 1 + 4 + 8 = 13 bytes are read, so the array holds them.
    readExact(input, left, header, !singleSegment + dictionaryBytes + sizeBytes);
    const std::uint8_t* p = header;
    std::uint64_t windowSize = 0;
    if (!singleSegment) {
        // The upper five bits are an exponent, the lower three add eighths. 0x59 has exponent 11
        // and one eighth: 2 MiB + 256 KiB.
        const std::uint64_t base = std::uint64_t{1} << (10 + (*p >> 3));
        windowSize = base + (base >> 3) * (*p & 7);
        ++p;
    }
    // A dictionary id of 0 means that none is named, so the field may be present as long as it is
    // zero.
    if (leN(p, dictionaryBytes) != 0) fail(DICTIONARY);
    p += dictionaryBytes;
    const bool sizeKnown = sizeBytes != 0;
    // A two-byte size is stored less 256, since smaller values fit one byte: a stored 0 means 256.
    const std::uint64_t contentSize = leN(p, sizeBytes) + (sizeBytes == 2 ? 256 : 0);
    if (singleSegment) windowSize = contentSize;
    // A frame smaller than its window never reaches back further than its content. So the limit is
    // applied to the smaller of the two, and a small file with a large declared window still
    // decodes.
    const std::uint64_t needed = sizeKnown ? std::min(windowSize, contentSize) : windowSize;
    if (needed > WINDOW_LIMIT) fail(WINDOW_TOO_LARGE);
    const std::uint32_t blockMax =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(windowSize, BLOCK_MAX));

    // The whole content when it fits in what a sliding window would take, else the window
    // twice (it moves down once per window of output) with room for two blocks.
    const std::size_t sliding = static_cast<std::size_t>(2 * needed + 2 * BLOCK_MAX);
    const bool whole = sizeKnown && contentSize <= sliding;
    const std::size_t capacity = whole ? static_cast<std::size_t>(contentSize) : sliding;
    // An earlier frame's buffer is kept if it is large enough. Otherwise it is freed before the
    // new one is requested, so that both never exist together.
    if (!window || windowAllocated < capacity) {
        window.reset();
        window.reset(new std::uint8_t[capacity + SLACK]);
        windowAllocated = capacity;
    }
    std::uint8_t* const buffer = window.get();
    repeats[0] = 1;
    repeats[1] = 4;
    repeats[2] = 8;
    // The first block of a frame has nothing to repeat: a request for the previous tree or table
    // now fails as corrupt.
    lengths.valid = offsets.valid = matches.valid = huffman.valid = false;
    if (checksum) hash.reset();

    // A frame starts at the buffer's start, so a match reaches back at most to there.
    std::size_t position = 0;
    std::uint64_t produced = 0;
    for (bool last = false; !last;) {
        std::uint8_t blockHeader[3];
        readExact(input, left, blockHeader, 3);
        const std::uint32_t value = static_cast<std::uint32_t>(leN(blockHeader, 3));
        // The three bytes hold the last-block flag in bit 0, the type in bits 1 and 2 and the size
        // above. For an RLE block that size is the number of bytes made, though only one is
        // stored.
        last = (value & 1) != 0;
        const unsigned type = (value >> 1) & 3;
        const std::uint32_t size = value >> 3;
        if (type == 3) fail(RESERVED);
        // limit is what this block may make. Near the end of a frame of known size it shrinks to
        // the bytes still missing, and going past it is then reported as a size mismatch instead
        // of corruption.
        std::size_t limit = blockMax;
        const char* tooLong = CORRUPT;
        if (sizeKnown && contentSize - produced <= limit) {
            limit = static_cast<std::size_t>(contentSize - produced);
            tooLong = SIZE_MISMATCH;
        }
        // For a compressed block size counts the stored bytes, so it is held against the block
        // limit, which also keeps it inside the block buffer. What it makes is checked during
        // decoding.
        if (size > (type == 2 ? blockMax : limit)) fail(type == 2 ? CORRUPT : tooLong);
        // Too little room for a full block: the last `needed` bytes move to the front and decoding
        // goes on behind them. For a 1 MiB window the buffer has 2.25 MiB, so after a move 1.25
        // MiB are free. A buffer for the whole content never moves.
        if (!whole && position + blockMax > capacity) {
            const std::size_t keep =
                std::min<std::size_t>(static_cast<std::size_t>(needed), position);
            std::memmove(buffer, buffer + position - keep, keep);
            position = keep;
        }
        std::uint8_t* const out = buffer + position;
        std::size_t made = size;
        if (type == 0) {
            readExact(input, left, out, size);
        } else if (type == 1) {
            std::uint8_t byte;
            readExact(input, left, &byte, 1);
            std::memset(out, byte, size);
        } else {
            readExact(input, left, block(), size);
            made = compressedBlock(size, out, buffer, limit, tooLong, windowSize);
        }
        // Written and hashed before the next block, whose memmove() may shift or overwrite these
        // bytes.
        if (made != 0) {
            output.write(out, static_cast<std::uint32_t>(made));
            if (checksum) hash.update(out, made);
        }
        position += made;
        produced += made;
    }
    // Too much output was stopped by limit, so this catches a frame that ended too early.
    if (sizeKnown && produced != contentSize) fail(SIZE_MISMATCH);
    if (checksum) {
        std::uint8_t stored[4];
        readExact(input, left, stored, 4);
        if (leN(stored, 4) != (hash.digest() & 0xFFFFFFFFu)) fail(CHECKSUM);
    }
    return produced;
}

const std::uint8_t* ZstdDecompressor::State::table(FseTable& table, unsigned mode,
                                                   const std::uint8_t* ip, const std::uint8_t* end,
                                                   const std::int16_t* defaults,
                                                   unsigned defaultSymbols, unsigned defaultLog,
                                                   unsigned symbols, unsigned maxLog) {
    switch (mode) {
        case 0:
            // The entries are rebuilt only if the table held something else since. valid is set
            // even without a rebuild, because frame() may have cleared it.
            if (!table.predefined) buildFse(table, defaults, defaultSymbols, defaultLog);
            table.predefined = table.valid = true;
            return ip;
        case 1:
            if (ip == end || *ip >= symbols) fail(CORRUPT);
            // One symbol for all sequences: the log of 0 makes the first state 0, and with no bits
            // and base 0 it stays there without taking anything from the stream.
            table.entries[0] = {0, 0, *ip};
            table.log = 0;
            table.valid = true;
            table.predefined = false;
            return ip + 1;
        case 2: return ip + readFse(table, ip, static_cast<std::size_t>(end - ip), maxLog, symbols);
        default:
            // Mode 3 repeats the table used last, whichever way it came about, provided this frame
            // has already set one.
            if (!table.valid) fail(CORRUPT);
            return ip;
    }
}

// Decodes one compressed block of `size` bytes (in block()) to out, which may make at most
// limit bytes (more fails with tooLong); a match may reach back to history and at most
// windowSize bytes. Returns the number of bytes made.
std::size_t ZstdDecompressor::State::compressedBlock(std::size_t size, std::uint8_t* out,
                                                     const std::uint8_t* history, std::size_t limit,
                                                     const char* tooLong,
                                                     std::uint64_t windowSize) {
    const std::uint8_t* ip = block();
    const std::uint8_t* const end = ip + size;
    if (size < 2) fail(CORRUPT);
    // Literals.
    const unsigned b0 = ip[0], literalType = b0 & 3, sizeFormat = (b0 >> 2) & 3;
    const std::uint8_t* literal;
    std::size_t literalCount;
    if (literalType < 2) {
        // The literals header is 1, 2 or 3 bytes long. In the short form the size starts at bit 3,
        // because only the low bit of the format is needed to recognise it; in the others it
        // starts at bit 4.
        const unsigned headerBytes = (sizeFormat & 1) == 0 ? 1 : sizeFormat == 1 ? 2 : 3;
        if (size < headerBytes + 1) fail(CORRUPT);
        literalCount =
            headerBytes == 1 ? b0 >> 3 : static_cast<std::size_t>(leN(ip, headerBytes) >> 4);
        ip += headerBytes;
        if (literalType == 0) {
            if (literalCount > static_cast<std::size_t>(end - ip)) fail(CORRUPT);
            // Raw literals are not copied out of the block buffer, so that buffer must stay
            // unchanged until the sequences are done.
            literal = ip;
            ip += literalCount;
        } else {
            if (literalCount > BLOCK_MAX) fail(CORRUPT);
            std::memset(literals.get(), *ip++, literalCount);
            literal = literals.get();
        }
    } else {
        // Format 0 is one stream and the others four. Both sizes have 10 bits in formats 0 and 1
        // (3 bytes), 14 in format 2 (4 bytes) and 18 in format 3 (5 bytes).
        const unsigned headerBytes = sizeFormat < 2 ? 3 : sizeFormat + 2;
        const unsigned fieldBits = sizeFormat < 2 ? 10 : sizeFormat == 2 ? 14 : 18;
        if (size < headerBytes) fail(CORRUPT);
        const std::uint64_t fields = leN(ip, headerBytes) >> 4;
        const std::uint32_t mask = (1u << fieldBits) - 1;
        literalCount = static_cast<std::size_t>(fields & mask);
        const std::size_t compressed = static_cast<std::size_t>(fields >> fieldBits & mask);
        ip += headerBytes;
        if (compressed > static_cast<std::size_t>(end - ip) || literalCount > BLOCK_MAX)
            fail(CORRUPT);
        const std::uint8_t* streams = ip;
        // Type 2 brings a tree in front of its streams, within the compressed size. Type 3 has
        // none and uses the tree of an earlier block.
        if (literalType == 2) {
            streams += readHuffman(huffman, ip, compressed);
        } else if (!huffman.valid) {
            fail(CORRUPT);
        }
        const std::size_t streamBytes = static_cast<std::size_t>(ip + compressed - streams);
        if (sizeFormat == 0) {
            decodeHuffmanStream(huffman, streams, streamBytes, literals.get(), literalCount);
        } else {
            decodeHuffman4(huffman, streams, streamBytes, literals.get(), literalCount);
        }
        literal = literals.get();
        ip += compressed;
    }
    const std::uint8_t* const literalEnd = literal + literalCount;

    // Sequences.
    if (ip == end) fail(CORRUPT);
    std::uint32_t sequences = *ip++;
    if (sequences == 0) {
        // Without sequences the block is only literals, so nothing may follow the zero.
        if (ip != end) fail(CORRUPT);
    } else {
        if (sequences >= 128) {
            if (sequences == 255) {
                if (end - ip < 2) fail(CORRUPT);
                sequences = static_cast<std::uint32_t>(leN(ip, 2)) + 0x7F00;
                ip += 2;
            } else {
                if (ip == end) fail(CORRUPT);
                // Example: the bytes 0x81 0x05 mean (1 << 8) + 5 = 261 sequences.
                sequences = ((sequences - 128) << 8) + *ip++;
            }
        }
        if (ip == end) fail(CORRUPT);
        const unsigned modes = *ip++;
        if ((modes & 3) != 0) fail(RESERVED);
        // The tables lie one behind the other as literal lengths, offsets, match lengths. Each
        // call returns where the next one starts, so the order cannot change, and the bit stream
        // begins where the last one ends.
        ip = table(lengths, modes >> 6, ip, end, LL_DEFAULT, 36, 6, 36, 9);
        // A described offset table may name codes up to 31, the predefined one up to 28.
        ip = table(offsets, (modes >> 4) & 3, ip, end, OF_DEFAULT, 29, 5, 32, 8);
        ip = table(matches, (modes >> 2) & 3, ip, end, ML_DEFAULT, 53, 6, 53, 9);
    }
    std::uint8_t* op = out;
    std::uint8_t* const outEnd = out + limit;
    const std::uint8_t* lit = literal;
    if (sequences != 0) {
        const Span made = executeSequences(sequences, ip, end, literal, literalEnd, out, outEnd,
                                           history, tooLong, windowSize);
        op = made.op;
        lit = made.lit;
    }
    // The literals no sequence has used end the block. With no sequences these are all of them.
    const std::size_t rest = static_cast<std::size_t>(literalEnd - lit);
    if (rest > static_cast<std::size_t>(outEnd - op)) fail(tooLong);
    std::memcpy(op, lit, rest);
    op += rest;
    return static_cast<std::size_t>(op - out);
}

// The stub's libraries are built for size; the loops that every byte passes through  are built for
// speed. They throw through fail() above, which is not: under link-time optimisation GNU ld for PE
// cannot merge the exception family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC push_options
#pragma GCC optimize("O2")
#endif

// Decodes the sequences' bit stream ip..end and executes them: literals from literal (up to
// literalEnd), matches reaching back to history; output from op up to outEnd. Returns where
// the output and the literals stand.
ZstdDecompressor::State::Span ZstdDecompressor::State::executeSequences(
    std::uint32_t sequences, const std::uint8_t* ip, const std::uint8_t* end,
    const std::uint8_t* lit, const std::uint8_t* literalEnd, std::uint8_t* op, std::uint8_t* outEnd,
    const std::uint8_t* history, const char* tooLong, std::uint64_t windowSize) {
    BackBits bits;
    bits.init(ip, static_cast<std::size_t>(end - ip));
    // The first states come as literal length, offset, match length; the updates further down read
    // the match length before the offset. Both orders belong to the format.
    std::uint32_t llState = bits.read(lengths.log);
    std::uint32_t ofState = bits.read(offsets.log);
    std::uint32_t mlState = bits.read(matches.log);
    std::uint32_t rep0 = repeats[0], rep1 = repeats[1], rep2 = repeats[2];
    // The furthest a match may reach by the frame's own window, cut to what size_t can hold where
    // that is narrower than 64 bits.
    const std::size_t far =
        static_cast<std::size_t>(std::min<std::uint64_t>(windowSize, ~std::size_t{0}));
    for (std::uint32_t i = sequences;;) {
        bits.reload();
        // The entries are copies, because the states move on before the literals and the match are
        // carried out.
        const FseEntry ll = lengths.entries[llState];
        const FseEntry of = offsets.entries[ofState];
        const FseEntry ml = matches.entries[mlState];
        // The symbol is the number of extra bits: 5 gives 32 plus 5 bits, so 32 to 63. At up to 31
        // bits this read is the largest, hence the reload before the lengths, which take at most
        // 32 together.
        const std::uint32_t offsetValue = (1u << of.symbol) + bits.read(of.symbol);
        bits.reload();
        const std::size_t matchLength = ML_BASE[ml.symbol] + bits.read(ML_BITS[ml.symbol]);
        const std::size_t literalLength = LL_BASE[ll.symbol] + bits.read(LL_BITS[ll.symbol]);
        std::uint32_t offset;
        // Values above 3 are new offsets, stored plus 3; they push the older ones back. Values 1
        // to 3 pick a repeat offset.
        if (offsetValue > 3) {
            offset = offsetValue - 3;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = offset;
        } else {
            // Without literals the choice shifts by one, as repeating the newest offset would only
            // continue the previous match. With repeats 1, 4, 8 value 1 means 1 after literals,
            // but 4 without them, and the order becomes 4, 1, 8. Value 3 without literals means
            // the newest less one, here 0, which is refused.
            const unsigned index = offsetValue - 1 + (literalLength == 0);
            if (index == 0) {
                offset = rep0;
            } else {
                offset = index == 1 ? rep1 : index == 2 ? rep2 : rep0 - 1;
                if (offset == 0) fail(CORRUPT);
                // Picking the second offset only swaps the first two; otherwise the third place is
                // taken by the old second.
                if (index != 1) rep2 = rep1;
                rep1 = rep0;
                rep0 = offset;
            }
        }
        // The last sequence has no states after it, so reading them would run past the end of the
        // stream.
        if (--i != 0) {
            bits.reload();
            llState = ll.base + bits.read(ll.bits);
            mlState = ml.base + bits.read(ml.bits);
            ofState = of.base + bits.read(of.bits);
        }
        // Both lengths are checked before anything is copied. wildCopy() overshoots by up to 15
        // bytes, which the SLACK behind the buffers takes only if the true end is within bounds.
        if (literalLength > static_cast<std::size_t>(literalEnd - lit)) fail(CORRUPT);
        if (literalLength + matchLength > static_cast<std::size_t>(outEnd - op)) fail(tooLong);
        if (literalLength != 0) {
            wildCopy(op, lit, literalLength);
            op += literalLength;
            lit += literalLength;
        }
        // Checked after the literals are placed, since the match may reach into them. The start of
        // the buffer and the window are separate limits.
        if (offset > static_cast<std::size_t>(op - history) || offset > far) fail(TOO_FAR);
        const std::uint8_t* from = op - offset;
        std::size_t remaining = matchLength;
        std::size_t distance = offset;
        // Below 16 bytes of distance a 16-byte step would read what it has not written yet. The
        // pattern is therefore doubled first: an offset of 3 copies 3, 6 and 12 bytes, each time
        // from the same start, until the distance is 24 and wildCopy() can take over.
        while (distance < 16 && remaining != 0) {
            const std::size_t n = std::min(distance, remaining);
            for (std::size_t k = 0; k < n; ++k) op[k] = from[k];
            op += n;
            remaining -= n;
            distance *= 2;
        }
        if (remaining != 0) {
            wildCopy(op, op - distance, remaining);
            op += remaining;
        }
        if (i == 0) break;
    }
    // Reads past the end are not noticed one by one; this check after the last sequence finds
    // them, along with bits left unused.
    if (!bits.finished()) fail(CORRUPT);
    // Stored for the next block only once this one has decoded.
    repeats[0] = rep0;
    repeats[1] = rep1;
    repeats[2] = rep2;
    return {op, lit};
}

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC pop_options
#endif

}  // namespace algorithm
