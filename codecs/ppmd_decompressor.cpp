// PPMd variant I, revision 1: the context model with its sub-allocator, and the range decoder
// that reads symbols through it.
//
// The model is kept as the encoder keeps it, byte for byte in one block of memory, with 32-bit
// offsets in place of pointers: a context is 12 bytes (number of symbols - 1, flags, the sum
// of frequencies, the offset of its symbol list and that of its suffix), a symbol state 6
// (symbol, frequency, the offset of its successor), a context of one symbol holds that state in
// place of the sum and the list. The text area grows up from the bottom of the block; units of
// 12 bytes are handed out from the top down (contexts) and from the units' start up (symbol
// lists). A successor below the units' start points into the text: the context it leads to is
// made only when that order is reached again. Both machines the code runs on are
// little-endian, so a successor is one 32-bit field.
#include "codecs/ppmd_decompressor.h"

#include <cstring>
#include <new>

#include "errors/algorithm_exception.h"
#include "stream/input.h"
#include "stream/output.h"

// The stub's libraries are built for size; this file is built for speed.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace algorithm {

namespace {

constexpr unsigned UNIT = 12;
constexpr unsigned NUM_INDEXES = 38;
constexpr unsigned MAX_FREQ = 124;
constexpr unsigned MAX_ORDER = 16;
constexpr unsigned INT_BITS = 7;
constexpr unsigned PERIOD_BITS = 7;
// Probabilities in binary contexts are fractions of 1 << 14 = 16384, which is why decodeSymbol
// divides the range there by a shift of 14.
constexpr unsigned BIN_SCALE = 1u << (INT_BITS + PERIOD_BITS);
// The range decoder shifts a byte out once the top 8 bits of low_ and low_ + range_ agree, and it
// cuts the range short when it has fallen under BOTTOM without that agreement.
constexpr std::uint32_t TOP = 1u << 24;
constexpr std::uint32_t BOTTOM = 1u << 15;
// The stamp of a unit that is on a free list.
constexpr std::uint32_t FREE_STAMP = 0xFFFFFFFF;
// The text starts this far into the block, so that no text position is offset 0, the null
// successor.
constexpr std::uint32_t TEXT_START = 4;

// Indexed by a binary context's probability >> 10, after an escape from it. The probability stops
// growing at 16352, where the step 128 - ((16352 + 32) >> 7) is 0, so the index stays within 15.
constexpr std::uint8_t ESCAPE_BY_PROBABILITY[16] = {25, 14, 9, 7, 5, 5, 4, 4,
                                                    4,  3,  3, 3, 2, 2, 2, 2};
// One starting value for each combination of the three low column bits of binSumm_; restart()
// divides it by a number that grows with the state's frequency.
constexpr std::uint16_t BINARY_ESCAPE_START[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                                  0x64A1, 0x5ABC, 0x6632, 0x6051};

[[noreturn]] void fail(const char* message) {
    throw Exception(message, PpmdDecompressor::KIND);
}

// An adaptive estimate of the escape frequency in contexts whose symbols are partly masked.
struct See {
    // The estimate scaled up by 1 << shift; makeEscapeFreq() takes summ >> shift out of it, and
    // decodeSymbol adds the whole frequency total back when another escape follows.
    std::uint16_t summ;
    std::uint8_t shift;
    std::uint8_t count;

    // Slows the adaptation as the estimate ages. From shift 3 and count 7, the seventh call
    // doubles summ, sets count to 3 << 3 = 24 and shift to 4; later periods are 48, 96 and 192
    // calls. At shift 7 nothing changes any more, which is how dummySee_ stays out of it.
    void update() {
        if (shift < PERIOD_BITS && --count == 0) {
            summ = static_cast<std::uint16_t>(summ << 1);
            count = static_cast<std::uint8_t>(3u << shift++);
        }
    }
};

}  // namespace

// Joins the context tree, its allocator and the range decoder, because each decoded symbol touches
// all three. The caller sets the input fields, calls startRangeDecoder(), then start(), and then
// decodeSymbol() once per symbol. Between symbols minContext_ equals maxContext_; an escape moves
// minContext_ down the suffix chain and raises orderFall_, and the update after the symbol adds it
// to the contexts passed over. Decoder and encoder must make the same changes in the same order,
// allocations included, or the following symbols come out wrong.
class PpmdDecompressor::Model {
public:
    Model();

    // Makes the model's memory (keeping the block of a previous entry of the same size) and
    // starts it afresh. Throws OUT_OF_MEMORY.
    void start(unsigned order, std::uint32_t memory, unsigned restoration);
    // The next symbol, -1 at the end mark, -2 on data no encoder makes.
    int decodeSymbol();

    // The range decoder's input: the current block and where the next byte is.
    const std::uint8_t* inNext = nullptr;
    const std::uint8_t* inEnd = nullptr;
    stream::Input* input = nullptr;
    std::uint8_t* inputBuffer = nullptr;

    bool startRangeDecoder();

private:
    // --- memory access
    std::uint8_t& byteAt(std::uint32_t at) { return base_[at]; }
    // Fields go through memcpy because a state is 6 bytes long, so its 32-bit successor is often
    // not aligned.
    std::uint16_t get16(std::uint32_t at) const {
        std::uint16_t v;
        std::memcpy(&v, base_ + at, 2);
        return v;
    }
    void put16(std::uint32_t at, std::uint16_t v) { std::memcpy(base_ + at, &v, 2); }
    std::uint32_t get32(std::uint32_t at) const {
        std::uint32_t v;
        std::memcpy(&v, base_ + at, 4);
        return v;
    }
    void put32(std::uint32_t at, std::uint32_t v) { std::memcpy(base_ + at, &v, 4); }

    // --- contexts (offset c)
    unsigned numStats(std::uint32_t c) const { return base_[c]; }
    // The stored number is one less than the count of symbols: 0 means a single state kept in the
    // context itself, and 255 means all 256 symbols, which fits the byte.
    void setNumStats(std::uint32_t c, unsigned n) { base_[c] = static_cast<std::uint8_t>(n); }
    // Bit 0x04 is set by rescale(), 0x08 says that a symbol of the context is 0x40 or above, and
    // 0x10 that the symbol leading to the context is. The values are added straight into table
    // columns, so they must keep these positions.
    unsigned flags(std::uint32_t c) const { return base_[c + 1]; }
    void setFlags(std::uint32_t c, unsigned f) { base_[c + 1] = static_cast<std::uint8_t>(f); }
    unsigned summFreq(std::uint32_t c) const { return get16(c + 2); }
    void setSummFreq(std::uint32_t c, unsigned f) { put16(c + 2, static_cast<std::uint16_t>(f)); }
    std::uint32_t stats(std::uint32_t c) const { return get32(c + 4); }
    void setStats(std::uint32_t c, std::uint32_t s) { put32(c + 4, s); }
    std::uint32_t suffix(std::uint32_t c) const { return get32(c + 8); }
    void setSuffix(std::uint32_t c, std::uint32_t s) { put32(c + 8, s); }
    // The state covers bytes 2 to 7, where the frequency sum and the list offset otherwise lie.
    // Moving between the two forms therefore needs the state or the offset saved before the other
    // is written.
    static std::uint32_t oneState(std::uint32_t c) { return c + 2; }

    // --- states (offset s; the n-th of a list is s + 6 n)
    static constexpr std::uint32_t STATE = 6;
    unsigned symbol(std::uint32_t s) const { return base_[s]; }
    unsigned freq(std::uint32_t s) const { return base_[s + 1]; }
    void setFreq(std::uint32_t s, unsigned f) { base_[s + 1] = static_cast<std::uint8_t>(f); }
    std::uint32_t successor(std::uint32_t s) const { return get32(s + 2); }
    void setSuccessor(std::uint32_t s, std::uint32_t to) { put32(s + 2, to); }
    void copyState(std::uint32_t to, std::uint32_t from) {
        std::uint8_t t[6];
        std::memcpy(t, base_ + from, 6);
        std::memcpy(base_ + to, t, 6);
    }
    void swapStates(std::uint32_t a, std::uint32_t b) {
        std::uint8_t t[6];
        std::memcpy(t, base_ + a, 6);
        std::memcpy(base_ + a, base_ + b, 6);
        std::memcpy(base_ + b, t, 6);
    }
    // Copies nu units between blocks that do not overlap; lists are a few units long, which a
    // loop copies faster than a call.
    void copyUnits(std::uint32_t to, std::uint32_t from, unsigned nu) {
        std::uint8_t* d = base_ + to;
        const std::uint8_t* f = base_ + from;
        for (; nu != 0; --nu, d += UNIT, f += UNIT) {
            std::uint32_t w[3];
            std::memcpy(w, f, UNIT);
            std::memcpy(d, w, UNIT);
        }
    }
    static std::uint32_t symbolBit(unsigned sym) { return sym >= 0x40 ? 0x08 : 0; }

    // --- free-list nodes (offset n)
    std::uint32_t stamp(std::uint32_t n) const { return get32(n); }
    std::uint32_t nodeNext(std::uint32_t n) const { return get32(n + 4); }
    std::uint32_t nodeUnits(std::uint32_t n) const { return get32(n + 8); }

    // --- the sub-allocator (what runs only when the model's memory fills, or once per entry,
    // is marked cold: built for size, out of the way of the decoding loop)
    unsigned unitsToIndex(unsigned nu) const { return units2Indx_[nu - 1]; }
    unsigned indexToUnits(unsigned i) const { return indx2Units_[i]; }
    void insertNode(std::uint32_t node, unsigned index);
    std::uint32_t removeNode(unsigned index);
    [[gnu::cold]] void splitBlock(std::uint32_t block, unsigned oldIndex, unsigned newIndex);
    [[gnu::cold]] void glueFreeBlocks();
    [[gnu::cold]] std::uint32_t allocUnitsRare(unsigned index);
    std::uint32_t allocUnits(unsigned index);
    [[gnu::cold]] std::uint32_t shrinkUnits(std::uint32_t old, unsigned oldNu, unsigned newNu);
    void freeUnits(std::uint32_t block, unsigned nu) { insertNode(block, unitsToIndex(nu)); }
    [[gnu::cold]] void specialFreeUnit(std::uint32_t block);
    [[gnu::cold]] std::uint32_t moveUnitsUp(std::uint32_t old, unsigned nu);
    [[gnu::cold]] void expandTextArea();
    [[gnu::cold]] std::uint32_t usedMemory() const;

    // --- the model
    [[gnu::cold]] void restart();
    [[gnu::cold]] void refresh(std::uint32_t c, unsigned oldNu, unsigned scale);
    [[gnu::cold]] std::uint32_t cutOff(std::uint32_t c, unsigned order);
    [[gnu::cold]] void restore(std::uint32_t c1);
    std::uint32_t createSuccessors(bool skip, std::uint32_t s1, std::uint32_t c);
    std::uint32_t reduceOrder(std::uint32_t s1, std::uint32_t c);
    void updateModel();
    void rescale();
    std::uint32_t makeEscapeFreq(unsigned numMasked, std::uint32_t& escFreq, See*& see);
    void nextContext();
    void update1();
    void update1First();
    void updateBinary();
    void update2();

    // --- the range decoder
    unsigned nextByte() {
        // Refilling happens before the byte is taken, so inNext may equal inEnd at the start and
        // the first call then loads a block.
        if (inNext == inEnd) refill();
        return *inNext++;
    }
    void refill();
    // Leaves range_ divided by total, so decode() must follow with counts out of the same total. A
    // range smaller than total gives 0xFFFFFFFF in place of a division by zero; that is above each
    // count it is compared with, and decodeSymbol ends with -2.
    std::uint32_t threshold(std::uint32_t total) {
        range_ /= total;
        if (range_ == 0) return 0xFFFFFFFF;
        return code_ / range_;
    }
    // Narrows the interval to size counts from start, in units of the range_ that threshold() or
    // the binary path has just divided, then shifts in bytes until enough precision is left.
    void decode(std::uint32_t start, std::uint32_t size) {
        start *= range_;
        low_ += start;
        code_ -= start;
        range_ *= size;
        for (;;) {
            if ((low_ ^ (low_ + range_)) >= TOP) {
                if (range_ >= BOTTOM) break;
                // The interval straddles a change of the top byte but is too small to go on with,
                // so it is cut at the next multiple of BOTTOM. With low_ 0x12FFFFF0 and range_
                // 0x20 the range becomes 0x10, after which bytes can be shifted out.
                range_ = (0u - low_) & (BOTTOM - 1);
            }
            code_ = (code_ << 8) | nextByte();
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    std::unique_ptr<std::uint8_t[]> block_;
    std::uint8_t* base_ = nullptr;
    std::uint32_t size_ = 0;

    // Offsets into the block. foundState_ is the state of the symbol last decoded; code that moves
    // states or frees a list must keep it pointing at that state, since nextContext() and
    // updateModel() read its successor.
    std::uint32_t minContext_ = 0, maxContext_ = 0, foundState_ = 0;
    // orderFall_ counts how far the current context lies below the longest order. initEsc_ is the
    // escape share from the last binary escape, which updateModel() gives to a context that grows
    // from one symbol to two.
    unsigned orderFall_ = 0, initEsc_ = 0, prevSuccess_ = 0, maxOrder_ = 0, restoration_ = 0;
    // runLength_ starts negative and rises with well predicted symbols. Its sign selects half of
    // the binSumm_ columns, and update2() sets it back to the start value.
    std::int32_t runLength_ = 0, initRunLength_ = 0;
    // Counts down the searches in allocUnitsRare() that found no larger free block; at 0 the next
    // rare allocation first glues the free blocks together.
    std::uint32_t glueCount_ = 0;
    // From low to high the block holds the text up to text_, a gap, the units from unitsStart_,
    // the untouched gap from loUnit_ to hiUnit_, and the contexts above it. The text must stay
    // below unitsStart_, because that comparison tells a text successor from a context.
    std::uint32_t loUnit_ = 0, hiUnit_ = 0, text_ = 0, unitsStart_ = 0;

    std::uint32_t range_ = 0, code_ = 0, low_ = 0;

    std::uint8_t indx2Units_[NUM_INDEXES];
    std::uint8_t units2Indx_[128];
    std::uint32_t freeList_[NUM_INDEXES];
    // The number of free blocks on each list, kept by insertNode(), removeNode() and
    // expandTextArea(), so that usedMemory() need not walk the lists.
    std::uint32_t stamps_[NUM_INDEXES];
    std::uint8_t ns2BsIndx_[256];
    std::uint8_t ns2Indx_[260];
    See dummySee_;
    // Rows follow the number of symbols in the context; the 32 columns combine two comparisons (1
    // and 2) with the flags (0x04, 0x08, 0x10).
    See see_[24][32];
    // Rows follow the state's frequency. Columns add the suffix's size class (0 to 6),
    // prevSuccess_ (1), the flags 0x08 and 0x10 and the run length's sign (0x20), at most 63; a
    // context of one symbol must therefore not carry flag 0x04.
    std::uint16_t binSumm_[25][64];
};

// Builds the tables that depend on no stream. Block sizes are 1 to 4 units, then 6, 8, 10, 12,
// then 15, 18, 21, 24, then steps of 4 up to 128, which takes exactly 38 indexes.
PpmdDecompressor::Model::Model() {
    unsigned k = 0;
    for (unsigned i = 0; i < NUM_INDEXES; ++i) {
        unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
        while (step-- != 0) units2Indx_[k++] = static_cast<std::uint8_t>(i);
        indx2Units_[i] = static_cast<std::uint8_t>(k);
    }
    // Size classes of the suffix context: one symbol gives 0, two give 2, three to eleven give 4,
    // more give 6. They are even so that prevSuccess_ can fill the lowest bit.
    ns2BsIndx_[0] = 0;
    ns2BsIndx_[1] = 2;
    std::memset(ns2BsIndx_ + 2, 4, 9);
    std::memset(ns2BsIndx_ + 11, 6, 256 - 11);
    unsigned i = 0;
    for (; i < 5; ++i) ns2Indx_[i] = static_cast<std::uint8_t>(i);
    // From 5 on, value m is repeated m - 4 times: 5 once, 6 twice, 7 three times. Entry 195 is the
    // first with 24, so a binary frequency of 196, where updateBinary() stops counting, falls in
    // the last row of binSumm_.
    for (unsigned m = i, left = 1; i < 260; ++i) {
        ns2Indx_[i] = static_cast<std::uint8_t>(m);
        if (--left == 0) left = ++m - 4;
    }
    // Shift PERIOD_BITS turns update() into a no-op. This entry serves the context with all 256
    // symbols, whose escape frequency is fixed at 1, so changes to its sum have no effect.
    dummySee_ = {0, static_cast<std::uint8_t>(PERIOD_BITS), 64};
}

void PpmdDecompressor::Model::start(unsigned order, std::uint32_t memory, unsigned restoration) {
    // A block of the right size is reused without clearing: restart() rebuilds the root, the lists
    // and the tables, and other units are written when they are handed out.
    if (!block_ || size_ != memory) {
        block_.reset();
        base_ = nullptr;
        // A unit of slack at the end, which nothing should read, and the first bytes zero, so
        // that a read of the null context is the same on every run.
        block_.reset(new (std::nothrow) std::uint8_t[TEXT_START + memory + UNIT]);
        if (!block_) fail(OUT_OF_MEMORY);
        base_ = block_.get();
        size_ = memory;
        std::memset(base_, 0, TEXT_START);
        std::memset(base_ + TEXT_START + memory, 0, UNIT);
    }
    maxOrder_ = order;
    restoration_ = restoration;
    restart();
}

// ---------------------------------------------------------------- sub-allocator

void PpmdDecompressor::Model::insertNode(std::uint32_t node, unsigned index) {
    put32(node, FREE_STAMP);
    put32(node + 4, freeList_[index]);
    put32(node + 8, indexToUnits(index));
    freeList_[index] = node;
    ++stamps_[index];
}

// The list must not be empty. The stamp stays in the block until its new owner writes over it.
std::uint32_t PpmdDecompressor::Model::removeNode(unsigned index) {
    const std::uint32_t node = freeList_[index];
    freeList_[index] = nodeNext(node);
    --stamps_[index];
    return node;
}

// Keeps the front of the block for the caller and frees the rest. Cutting 15 units down to 6
// leaves 9, a size without a list, so 8 go on one list and the last 1 on another.
void PpmdDecompressor::Model::splitBlock(std::uint32_t block, unsigned oldIndex,
                                         unsigned newIndex) {
    const unsigned nu = indexToUnits(oldIndex) - indexToUnits(newIndex);
    block += indexToUnits(newIndex) * UNIT;
    unsigned i = unitsToIndex(nu);
    if (indexToUnits(i) != nu) {
        const unsigned k = indexToUnits(--i);
        // Sizes with a list are at most 4 apart, so the remainder is 1 to 3 units, and for those
        // the index is the size less one.
        insertNode(block + k * UNIT, nu - k - 1);
    }
    insertNode(block, i);
}

void PpmdDecompressor::Model::glueFreeBlocks() {
    // No gluing again until 8192 further searches have failed, since a pass visits every free
    // block.
    glueCount_ = 1u << 13;
    std::memset(stamps_, 0, sizeof stamps_);
    // The root context always holds the top unit, so a run of free units ends below it; the
    // units between loUnit and hiUnit are not free, which a zero stamp at loUnit says.
    if (loUnit_ != hiUnit_) put32(loUnit_, 0);

    // Chain every free block into one list, each absorbing the free blocks that follow it.
    std::uint32_t head = 0;
    std::uint32_t link = 0;  // the node whose next field gets the next block; 0: head
    for (unsigned i = 0; i < NUM_INDEXES; ++i) {
        std::uint32_t next = freeList_[i];
        freeList_[i] = 0;
        while (next != 0) {
            const std::uint32_t node = next;
            // Length 0 marks a block already absorbed by an earlier one; it adds nothing, but its
            // next field still leads on through the old list.
            if (nodeUnits(node) != 0) {
                if (link == 0)
                    head = node;
                else
                    put32(link + 4, node);
                link = node;
                for (;;) {
                    const std::uint32_t after = node + nodeUnits(node) * UNIT;
                    // A block in use cannot pass for a free one: its second byte is a context's
                    // flags or a state's frequency, and both stay below 0xFF.
                    if (stamp(after) != FREE_STAMP) break;
                    put32(node + 8, nodeUnits(node) + nodeUnits(after));
                    // The absorbed block may already be in the chain or still wait on a list.
                    // Length 0 makes both loops pass over it, so no unit is handed out twice.
                    put32(after + 8, 0);
                }
            }
            next = nodeNext(node);
        }
    }
    if (link == 0)
        head = 0;
    else
        put32(link + 4, 0);

    // Share the glued blocks out over the lists again.
    while (head != 0) {
        std::uint32_t node = head;
        head = nodeNext(node);
        unsigned nu = nodeUnits(node);
        // Absorbed after it had been chained; its units belong to an earlier block.
        if (nu == 0) continue;
        for (; nu > 128; nu -= 128, node += 128 * UNIT) insertNode(node, NUM_INDEXES - 1);
        unsigned i = unitsToIndex(nu);
        // As in splitBlock(): 7 units have no list of their own, so 6 go on one list and 1 on
        // another.
        if (indexToUnits(i) != nu) {
            const unsigned k = indexToUnits(--i);
            insertNode(node + k * UNIT, nu - k - 1);
        }
        insertNode(node, i);
    }
}

// Tries, in turn, gluing, the larger free blocks, and the gap above the text. Returns 0 when all
// three fail, and the caller must then run restore() or pass the failure on.
std::uint32_t PpmdDecompressor::Model::allocUnitsRare(unsigned index) {
    if (glueCount_ == 0) {
        glueFreeBlocks();
        if (freeList_[index] != 0) return removeNode(index);
    }
    unsigned i = index;
    do {
        if (++i == NUM_INDEXES) {
            const std::uint32_t bytes = indexToUnits(index) * UNIT;
            --glueCount_;
            // Strictly greater, so that at least a byte of gap remains and text_ stays below
            // unitsStart_.
            if (unitsStart_ - text_ > bytes) {
                unitsStart_ -= bytes;
                return unitsStart_;
            }
            return 0;
        }
    } while (freeList_[i] == 0);
    const std::uint32_t block = removeNode(i);
    splitBlock(block, i, index);
    return block;
}

// The order of the sources, first the exact free list, then the untouched gap, then the rare path,
// decides where blocks lie and when memory runs out, so it has to match the encoder's.
std::uint32_t PpmdDecompressor::Model::allocUnits(unsigned index) {
    if (freeList_[index] != 0) return removeNode(index);
    const std::uint32_t bytes = indexToUnits(index) * UNIT;
    if (bytes <= hiUnit_ - loUnit_) {
        const std::uint32_t block = loUnit_;
        loUnit_ += bytes;
        return block;
    }
    return allocUnitsRare(index);
}

// A smaller free block is preferred to cutting the old one, and the list may therefore move:
// callers must store the returned offset. Sizes that share an index stay where they are.
std::uint32_t PpmdDecompressor::Model::shrinkUnits(std::uint32_t old, unsigned oldNu,
                                                   unsigned newNu) {
    const unsigned i0 = unitsToIndex(oldNu);
    const unsigned i1 = unitsToIndex(newNu);
    if (i0 == i1) return old;
    if (freeList_[i1] != 0) {
        const std::uint32_t block = removeNode(i1);
        copyUnits(block, old, newNu);
        insertNode(old, i0);
        return block;
    }
    splitBlock(old, i0, i1);
    return old;
}

// A unit at the very start of the units is given to the text gap in place of a free list, which is
// what makes room for the text after a cut.
void PpmdDecompressor::Model::specialFreeUnit(std::uint32_t block) {
    if (block != unitsStart_)
        insertNode(block, 0);
    else
        unitsStart_ += UNIT;
}

std::uint32_t PpmdDecompressor::Model::moveUnitsUp(std::uint32_t old, unsigned nu) {
    const unsigned index = unitsToIndex(nu);
    // Moves a list only when it lies within 16 KiB of the units' start and the first free block of
    // its size is not below it. An empty list has head 0, so old compares greater and stays;
    // removeNode() is thus not called on an empty list.
    if (old > unitsStart_ + 16 * 1024 || old > freeList_[index]) return old;
    const std::uint32_t block = removeNode(index);
    copyUnits(block, old, nu);
    if (old != unitsStart_)
        insertNode(old, index);
    else
        unitsStart_ += indexToUnits(index) * UNIT;
    return block;
}

void PpmdDecompressor::Model::expandTextArea() {
    std::uint32_t count[NUM_INDEXES] = {};
    if (loUnit_ != hiUnit_) put32(loUnit_, 0);
    // The free blocks right at the units' start go back to the text area...
    std::uint32_t node = unitsStart_;
    // Clearing the stamp marks the block for removal, and count tells the second pass how many to
    // look for on each list, so that it can stop early.
    for (; stamp(node) == FREE_STAMP; node += nodeUnits(node) * UNIT) {
        put32(node, 0);
        ++count[unitsToIndex(nodeUnits(node))];
    }
    unitsStart_ = node;
    // ...and leave their lists (their stamps are now 0).
    for (unsigned i = 0; i < NUM_INDEXES; ++i) {
        std::uint32_t link = 0;  // 0: the list head
        while (count[i] != 0) {
            std::uint32_t at = link == 0 ? freeList_[i] : nodeNext(link);
            // Unlinks a run of marked blocks. The count must be checked after each one, before the
            // stamp of the next is read, as the last block's next field may be 0.
            while (stamp(at) == 0) {
                at = nodeNext(at);
                if (link == 0)
                    freeList_[i] = at;
                else
                    put32(link + 4, at);
                --stamps_[i];
                if (--count[i] == 0) break;
            }
            link = at;
        }
    }
}

std::uint32_t PpmdDecompressor::Model::usedMemory() const {
    std::uint32_t units = 0;
    for (unsigned i = 0; i < NUM_INDEXES; ++i) units += stamps_[i] * indexToUnits(i);
    // Everything that is neither untouched gap, text gap nor on a free list; the text itself
    // counts as used.
    return size_ - (hiUnit_ - loUnit_) - (unitsStart_ - text_) - units * UNIT;
}

// ---------------------------------------------------------------- model

void PpmdDecompressor::Model::restart() {
    std::memset(freeList_, 0, sizeof freeList_);
    std::memset(stamps_, 0, sizeof stamps_);
    text_ = TEXT_START;
    hiUnit_ = text_ + size_;
    // About seven eighths go to units, rounded to whole ones. For 1 MiB: 1048576 / 8 / 12 = 10922,
    // times 7 and 12 is 917448 bytes of units, which leaves 131128 for the text.
    loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / UNIT * 7 * UNIT;
    glueCount_ = 0;

    orderFall_ = maxOrder_;
    // One below the negated order, with the order capped at 12: order 4 starts at -5, order 16 at
    // -13.
    runLength_ = initRunLength_ = -static_cast<std::int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
    prevSuccess_ = 0;

    // The root takes the top unit with all 256 symbols at frequency 1 and an escape share of 1,
    // hence the sum 257. Its suffix 0 marks the end of every suffix chain.
    hiUnit_ -= UNIT;
    minContext_ = maxContext_ = hiUnit_;
    setSuffix(minContext_, 0);
    setNumStats(minContext_, 255);
    setFlags(minContext_, 0);
    setSummFreq(minContext_, 256 + 1);
    foundState_ = loUnit_;
    setStats(minContext_, loUnit_);
    for (unsigned i = 0; i < 256; ++i) {
        const std::uint32_t s = loUnit_ + i * STATE;
        base_[s] = static_cast<std::uint8_t>(i);
        base_[s + 1] = 1;
        setSuccessor(s, 0);
    }
    // 256 states of 6 bytes fill 128 units.
    loUnit_ += 256 / 2 * UNIT;

    for (unsigned i = 0, m = 0; m < 25; ++m) {
        while (ns2Indx_[i] == m) ++i;
        for (unsigned k = 0; k < 8; ++k) {
            // Afterwards i is one past the last table entry with value m, so states seen more
            // often start nearer to certainty. For m = 0, i is 1 and the first value is 16384 -
            // 15581 / 2 = 8594.
            const auto value =
                static_cast<std::uint16_t>(BIN_SCALE - BINARY_ESCAPE_START[k] / (i + 1));
            for (unsigned r = 0; r < 64; r += 8) binSumm_[m][k + r] = value;
        }
    }
    for (unsigned i = 0, m = 0; m < 24; ++m) {
        while (ns2Indx_[i + 3] == m + 3) ++i;
        for (See& see : see_[m]) {
            see.shift = PERIOD_BITS - 4;
            // For the first row i is 1, giving (2 + 5) << 3 = 56, which makeEscapeFreq() reads as
            // an escape frequency of 7.
            see.summ = static_cast<std::uint16_t>((2 * i + 5) << see.shift);
            see.count = 7;
        }
    }
}

// Recounts a list after symbols were dropped from its end: shrinks it, rebuilds the flags and the
// sum, and with scale 1 halves the frequencies rounding up, so none becomes 0. With scale 0 they
// stay, and flag 0x04 is cleared. oldNu is the size before the drop, and at least two symbols must
// remain.
void PpmdDecompressor::Model::refresh(std::uint32_t c, unsigned oldNu, unsigned scale) {
    unsigned i = numStats(c);
    std::uint32_t s = shrinkUnits(stats(c), oldNu, (i + 2) >> 1);
    setStats(c, s);
    unsigned newFlags = (flags(c) & (0x10 + 0x04 * scale)) + symbolBit(symbol(s));
    unsigned escFreq = summFreq(c) - freq(s);
    setFreq(s, (freq(s) + scale) >> scale);
    unsigned sumFreq = freq(s);
    do {
        s += STATE;
        escFreq -= freq(s);
        setFreq(s, (freq(s) + scale) >> scale);
        sumFreq += freq(s);
        newFlags |= symbolBit(symbol(s));
    } while (--i);
    // What the old sum held beyond the listed frequencies is the escape share, and it is scaled
    // separately.
    setSummFreq(c, sumFreq + ((escFreq + scale) >> scale));
    setFlags(c, newFlags);
}

// Walks the tree from c and removes what leads into the text, which restore() has discarded.
// Returns c, or 0 when the context was freed, and the caller stores that as the successor so that
// no link to a freed context remains.
std::uint32_t PpmdDecompressor::Model::cutOff(std::uint32_t c, unsigned order) {
    if (numStats(c) == 0) {
        const std::uint32_t s = oneState(c);
        if (successor(s) >= unitsStart_) {
            setSuccessor(s, order < maxOrder_ ? cutOff(successor(s), order + 1) : 0);
            // Up to order 9 a context of one symbol survives even when its successor is gone;
            // deeper ones are freed.
            if (successor(s) != 0 || order <= 9) return c;
        }
        specialFreeUnit(c);
        return 0;
    }

    const unsigned nu = (numStats(c) + 2) >> 1;
    setStats(c, moveUnitsUp(stats(c), nu));
    int last = static_cast<int>(numStats(c));
    // Backwards, so that a state swapped in from behind has already been dealt with. last ends as
    // the index of the last kept state, -1 if none is left.
    for (int k = last; k >= 0; --k) {
        const std::uint32_t s = stats(c) + static_cast<std::uint32_t>(k) * STATE;
        if (successor(s) < unitsStart_) {
            // A successor into the text goes: the state moves behind the kept ones.
            const std::uint32_t s2 = stats(c) + static_cast<std::uint32_t>(last--) * STATE;
            setSuccessor(s, 0);
            swapStates(s, s2);
        } else if (order < maxOrder_) {
            setSuccessor(s, cutOff(successor(s), order + 1));
        } else {
            setSuccessor(s, 0);
        }
    }

    // Order 0 is the root, which must keep all its symbols because every escape chain relies on
    // finding them there; its dead successors have merely become null.
    if (last != static_cast<int>(numStats(c)) && order != 0) {
        setNumStats(c, static_cast<unsigned>(last < 0 ? 0xFF & last : last));
        const std::uint32_t s = stats(c);
        if (last < 0) {
            freeUnits(s, nu);
            specialFreeUnit(c);
            return 0;
        }
        if (last == 0) {
            setFlags(c, (flags(c) & 0x10) + symbolBit(symbol(s)));
            // The copy overwrites the list's offset in the context, which is why s was read
            // before. It also has to precede freeUnits(), which writes a node over the list.
            copyState(oneState(c), s);
            freeUnits(s, nu);
            setFreq(oneState(c), (freq(oneState(c)) + 11) >> 3);
        } else {
            // Frequencies are halved too when the sum is large for the symbols left, for instance
            // above 48 with last = 3.
            refresh(c, nu, summFreq(c) > 16 * static_cast<unsigned>(last));
        }
    }
    return c;
}

// Runs when an allocation fails or the text meets the units. c1 is the context at which
// updateModel() stopped: those from maxContext_ up to it already hold the new symbol and must lose
// it, while those from c1 to minContext_ do not.
void PpmdDecompressor::Model::restore(std::uint32_t c1) {
    text_ = TEXT_START;
    std::uint32_t c = maxContext_;
    for (; c != c1; c = suffix(c)) {
        // The new state was appended last, so lowering the count removes it.
        setNumStats(c, numStats(c) - 1);
        if (numStats(c) == 0) {
            const std::uint32_t s = stats(c);
            setFlags(c, (flags(c) & 0x10) + symbolBit(symbol(s)));
            copyState(oneState(c), s);
            specialFreeUnit(s);
            setFreq(oneState(c), (freq(oneState(c)) + 11) >> 3);
        } else {
            // The list was sized for one state more, so with the count already lowered its old
            // size is (n + 3) / 2 units, not (n + 2) / 2.
            refresh(c, (numStats(c) + 3) >> 1, 0);
        }
    }
    for (; c != minContext_; c = suffix(c)) {
        if (numStats(c) == 0) {
            const std::uint32_t s = oneState(c);
            setFreq(s, freq(s) - (freq(s) >> 1));
        } else {
            setSummFreq(c, summFreq(c) + 4);
            if (summFreq(c) > 128 + 4 * numStats(c)) refresh(c, (numStats(c) + 2) >> 1, 1);
        }
    }

    // With restoration 0, or with less than half the memory in use, the model starts over.
    // Otherwise the tree is pruned from the root until at most three quarters are in use.
    if (restoration_ == 0 || usedMemory() < (size_ >> 1)) {
        restart();
        return;
    }
    while (suffix(maxContext_) != 0) maxContext_ = suffix(maxContext_);
    do {
        cutOff(maxContext_, 0);
        expandTextArea();
    } while (usedMemory() > 3 * (size_ >> 2));
    glueCount_ = 0;
    orderFall_ = maxOrder_;
}

// Makes the real contexts for a successor that still points into the text, one for each order from
// c down that shares this successor. s1, if not 0, is the symbol's state in c's suffix, found and
// counted earlier by the caller. skip leaves foundState_ to the caller. Returns the longest
// context made, or 0 when memory ran out.
std::uint32_t PpmdDecompressor::Model::createSuccessors(bool skip, std::uint32_t s1,
                                                        std::uint32_t c) {
    const std::uint32_t upBranch = successor(foundState_);
    const unsigned foundSymbol = symbol(foundState_);
    std::uint32_t ps[MAX_ORDER + 1];
    unsigned numPs = 0;
    if (!skip) ps[numPs++] = foundState_;

    while (suffix(c) != 0) {
        c = suffix(c);
        std::uint32_t s;
        if (s1 != 0) {
            s = s1;
            s1 = 0;
        } else if (numStats(c) != 0) {
            for (s = stats(c); symbol(s) != foundSymbol; s += STATE) {
            }
            // Frequencies raised here stay below MAX_FREQ without a rescale, which could move
            // states that the loop has collected.
            if (freq(s) < MAX_FREQ - 9) {
                setFreq(s, freq(s) + 1);
                setSummFreq(c, summFreq(c) + 1);
            }
        } else {
            s = oneState(c);
            setFreq(s, freq(s) + (numStats(suffix(c)) == 0 && freq(s) < 24));
        }
        const std::uint32_t next = successor(s);
        // A different successor is a context that already exists, and it becomes the suffix of
        // those made below. If nothing was collected, it is the answer itself.
        if (next != upBranch) {
            c = next;
            if (numPs == 0) return c;
            break;
        }
        ps[numPs++] = s;
    }

    // The text byte at upBranch is the symbol that followed last time, so it becomes the single
    // symbol of each new context, whose own successor is the next text position.
    const unsigned upSymbol = base_[upBranch];
    const unsigned newFlags = 0x10 * (foundSymbol >= 0x40) + symbolBit(upSymbol);
    unsigned upFreq;
    if (numStats(c) == 0) {
        upFreq = freq(oneState(c));
    } else {
        std::uint32_t s = stats(c);
        while (symbol(s) != upSymbol) s += STATE;
        const std::uint32_t cf = freq(s) - 1;
        const std::uint32_t s0 = summFreq(c) - numStats(c) - cf;
        // Estimates the start frequency from the symbol's share in the shorter context. Frequency
        // 5 in a sum of 20 with numStats 3 gives cf 4 and s0 13; 8 <= 13 and 20 > 13, so the
        // result is 2.
        upFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((cf + 2 * s0 - 3) / s0));
    }

    while (numPs != 0) {
        std::uint32_t c1;
        if (hiUnit_ != loUnit_) {
            hiUnit_ -= UNIT;
            c1 = hiUnit_;
        } else if (freeList_[0] != 0) {
            c1 = removeNode(0);
        } else {
            c1 = allocUnitsRare(0);
            if (c1 == 0) return 0;
        }
        setNumStats(c1, 0);
        setFlags(c1, newFlags);
        const std::uint32_t one = oneState(c1);
        base_[one] = static_cast<std::uint8_t>(upSymbol);
        base_[one + 1] = static_cast<std::uint8_t>(upFreq);
        setSuccessor(one, upBranch + 1);
        setSuffix(c1, c);
        // Shortest first: each new context is linked from its state and is then the suffix of the
        // next longer one.
        setSuccessor(ps[--numPs], c1);
        c = c1;
    }
    return c;
}

// Handles a found symbol that has no successor yet. Points it, and the same symbol in each shorter
// context that lacks one, at the current text position, raising orderFall_ for each, until a
// context has a successor. Returns that successor as a context, or 0 on lack of memory; with no
// shorter context left it returns the root.
std::uint32_t PpmdDecompressor::Model::reduceOrder(std::uint32_t s1, std::uint32_t c) {
    std::uint32_t s = 0;
    const std::uint32_t c1 = c;
    const std::uint32_t upBranch = text_;
    const unsigned foundSymbol = symbol(foundState_);

    setSuccessor(foundState_, upBranch);
    ++orderFall_;
    for (;;) {
        if (s1 != 0) {
            c = suffix(c);
            s = s1;
            s1 = 0;
        } else {
            if (suffix(c) == 0) return c;
            c = suffix(c);
            if (numStats(c) != 0) {
                s = stats(c);
                while (symbol(s) != foundSymbol) s += STATE;
                if (freq(s) < MAX_FREQ - 9) {
                    setFreq(s, freq(s) + 2);
                    setSummFreq(c, summFreq(c) + 2);
                }
            } else {
                s = oneState(c);
                setFreq(s, freq(s) + (freq(s) < 32));
            }
        }
        if (successor(s) != 0) break;
        setSuccessor(s, upBranch);
        ++orderFall_;
    }

    // At or below the text position means the successor is still text, so the context has to be
    // made. createSuccessors() works on foundState_, which is lent to it for the call.
    if (successor(s) <= upBranch) {
        const std::uint32_t saved = foundState_;
        foundState_ = s;
        const std::uint32_t made = createSuccessors(false, 0, c);
        setSuccessor(s, made);
        foundState_ = saved;
    }
    // Just one order was lost and no longer contexts wait for the symbol, so the found state can
    // lead straight to the shorter context and the text byte is given back.
    if (orderFall_ == 1 && c1 == maxContext_) {
        setSuccessor(foundState_, successor(s));
        --text_;
    }
    return successor(s);
}

// Adds the symbol of foundState_, found in minContext_, to all longer contexts from maxContext_
// down that lacked it, and sets maxContext_ to the context for the next symbol. Callers copy it to
// minContext_ afterwards, which is needed after restore() too.
void PpmdDecompressor::Model::updateModel() {
    std::uint32_t fSuccessor = successor(foundState_);
    // Kept now, since the steps below can change the frequencies they read.
    const unsigned fFreq = freq(foundState_);
    const unsigned fSymbol = symbol(foundState_);
    std::uint32_t s = 0;

    if (fFreq < MAX_FREQ / 4 && suffix(minContext_) != 0) {
        const std::uint32_t c = suffix(minContext_);
        if (numStats(c) == 0) {
            s = oneState(c);
            if (freq(s) < 32) setFreq(s, freq(s) + 1);
        } else {
            s = stats(c);
            if (symbol(s) != fSymbol) {
                do {
                    s += STATE;
                } while (symbol(s) != fSymbol);
                if (freq(s) >= freq(s - STATE)) {
                    // Keeps the more frequent symbols near the front, where decodeSymbol's search
                    // starts; s follows its state, as it is passed on below.
                    swapStates(s, s - STATE);
                    s -= STATE;
                }
            }
            if (freq(s) < MAX_FREQ - 9) {
                setFreq(s, freq(s) + 2);
                setSummFreq(c, summFreq(c) + 2);
            }
        }
    }

    std::uint32_t c = maxContext_;
    // At the full order no text is needed: the successor merely has to become a real context.
    if (orderFall_ == 0 && fSuccessor != 0) {
        const std::uint32_t cs = createSuccessors(true, s, minContext_);
        if (cs == 0) {
            setSuccessor(foundState_, 0);
            restore(c);
        } else {
            setSuccessor(foundState_, cs);
            maxContext_ = cs;
        }
        return;
    }

    base_[text_++] = static_cast<std::uint8_t>(fSymbol);
    // The position after the symbol just written, where the next symbol will go. That is why a
    // text successor can later be read as the symbol that followed.
    std::uint32_t succ = text_;
    if (text_ >= unitsStart_) {
        restore(c);
        return;
    }

    if (fSuccessor == 0) {
        const std::uint32_t cs = reduceOrder(s, minContext_);
        if (cs == 0) {
            restore(c);
            return;
        }
        fSuccessor = cs;
    } else if (fSuccessor < unitsStart_) {
        const std::uint32_t cs = createSuccessors(false, s, minContext_);
        if (cs == 0) {
            restore(c);
            return;
        }
        fSuccessor = cs;
    }

    if (--orderFall_ == 0) {
        // The next context has the full order, so the states added below point to it directly and
        // the text byte written for them is dropped.
        succ = fSuccessor;
        text_ -= (maxContext_ != minContext_);
    }

    const unsigned ns = numStats(minContext_);
    const unsigned s0 = summFreq(minContext_) - ns - fFreq;
    const unsigned flag = symbolBit(fSymbol);

    for (; c != minContext_; c = suffix(c)) {
        const unsigned ns1 = numStats(c);
        if (ns1 != 0) {
            // An odd value means an even number of states, and two fill a unit. Ten states take 5
            // units in a block of 6, so the eleventh fits without a move; four take 2 units, so a
            // fifth needs a block of 3.
            if ((ns1 & 1) != 0) {
                // The list grows by a unit.
                const unsigned oldNu = (ns1 + 1) >> 1;
                const unsigned i = unitsToIndex(oldNu);
                if (i != unitsToIndex(oldNu + 1)) {
                    const std::uint32_t block = allocUnits(i + 1);
                    if (block == 0) {
                        restore(c);
                        return;
                    }
                    const std::uint32_t old = stats(c);
                    copyUnits(block, old, oldNu);
                    insertNode(old, i);
                    setStats(c, block);
                }
            }
            setSummFreq(c, summFreq(c) + (3 * ns1 + 1 < ns));
        } else {
            const std::uint32_t s2 = allocUnits(0);
            if (s2 == 0) {
                restore(c);
                return;
            }
            // Must come before setStats(), which writes over part of the state in the context.
            copyState(s2, oneState(c));
            setStats(c, s2);
            if (freq(s2) < MAX_FREQ / 4 - 1)
                setFreq(s2, freq(s2) << 1);
            else
                setFreq(s2, MAX_FREQ - 4);
            setSummFreq(c, freq(s2) + initEsc_ + (ns > 2));
        }
        // Weighs the symbol's share in the context where it was found against the size of this
        // one. With fFreq 3, sum 10 and s0 8, cf is 6 * 16 = 96 and sf 18; 96 is below 108 and at
        // least 72, so the symbol starts at 3 and the sum grows by 4.
        std::uint32_t cf = 2 * fFreq * (summFreq(c) + 6);
        const std::uint32_t sf = s0 + summFreq(c);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            setSummFreq(c, summFreq(c) + 4);
        } else {
            cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
            setSummFreq(c, summFreq(c) + cf);
        }
        const std::uint32_t s2 = stats(c) + (ns1 + 1) * STATE;
        setSuccessor(s2, succ);
        base_[s2] = static_cast<std::uint8_t>(fSymbol);
        base_[s2 + 1] = static_cast<std::uint8_t>(cf);
        setFlags(c, flags(c) | flag);
        setNumStats(c, ns1 + 1);
    }
    maxContext_ = minContext_ = fSuccessor;
}

// Halves the frequencies of minContext_ once one exceeds MAX_FREQ, keeps the list sorted and drops
// symbols that reach 0. It may move the list or turn the context into a single state, so it sets
// foundState_ anew.
void PpmdDecompressor::Model::rescale() {
    const std::uint32_t first = stats(minContext_);
    std::uint32_t s = foundState_;
    // The found state goes to the front.
    if (s != first) {
        std::uint8_t found[6];
        std::memcpy(found, base_ + s, 6);
        for (std::uint32_t at = s; at != first; at -= STATE) copyState(at, at - STATE);
        std::memcpy(base_ + first, found, 6);
        s = first;
    }
    unsigned escFreq = summFreq(minContext_) - freq(s);
    // Rounds up below the full order, so a frequency of 1 stays 1; at the full order it becomes 0
    // and the symbol goes.
    const unsigned adder = orderFall_ != 0;
    setFreq(s, (freq(s) + 4 + adder) >> 1);
    unsigned sumFreq = freq(s);

    unsigned i = numStats(minContext_);
    do {
        s += STATE;
        escFreq -= freq(s);
        setFreq(s, (freq(s) + adder) >> 1);
        sumFreq += freq(s);
        if (freq(s) > freq(s - STATE)) {
            // Insertion: move it up past the lower frequencies.
            std::uint8_t moved[6];
            std::memcpy(moved, base_ + s, 6);
            std::uint32_t at = s;
            do {
                copyState(at, at - STATE);
                at -= STATE;
            } while (at != first && moved[1] > freq(at - STATE));
            std::memcpy(base_ + at, moved, 6);
        }
    } while (--i);

    // The list is sorted by now, so the zeros are at its end; i counts them, and each adds 1 to
    // the escape share.
    if (freq(s) == 0) {
        const unsigned oldNumStats = numStats(minContext_);
        do {
            ++i;
            s -= STATE;
        } while (freq(s) == 0);
        escFreq += i;
        setNumStats(minContext_, oldNumStats - i);
        if (numStats(minContext_) == 0) {
            std::uint8_t only[6];
            // Saved first, because insertNode() overwrites the start of the list.
            std::memcpy(only, base_ + first, 6);
            unsigned f = (2 * only[1] + escFreq - 1) / escFreq;
            if (f > MAX_FREQ / 3) f = MAX_FREQ / 3;
            only[1] = static_cast<std::uint8_t>(f);
            insertNode(first, unitsToIndex((oldNumStats + 2) >> 1));
            setFlags(minContext_, (flags(minContext_) & 0x10) + symbolBit(only[0]));
            foundState_ = oneState(minContext_);
            std::memcpy(base_ + foundState_, only, 6);
            return;
        }
        const unsigned n0 = (oldNumStats + 2) >> 1;
        const unsigned n1 = (numStats(minContext_) + 2) >> 1;
        if (n0 != n1) setStats(minContext_, shrinkUnits(first, n0, n1));
        unsigned newFlags = flags(minContext_) & ~0x08u;
        std::uint32_t t = stats(minContext_);
        newFlags |= symbolBit(symbol(t));
        i = numStats(minContext_);
        do {
            t += STATE;
            newFlags |= symbolBit(symbol(t));
        } while (--i);
        setFlags(minContext_, newFlags);
    }
    // The escape share is halved rounding up.
    setSummFreq(minContext_, sumFreq + escFreq - (escFreq >> 1));
    setFlags(minContext_, flags(minContext_) | 0x04);
    foundState_ = stats(minContext_);
}

// At the full order with a real successor, following the pointer is enough. A null or text
// successor lies below unitsStart_ and goes through updateModel().
void PpmdDecompressor::Model::nextContext() {
    const std::uint32_t c = successor(foundState_);
    if (orderFall_ == 0 && c >= unitsStart_) {
        minContext_ = maxContext_ = c;
    } else {
        updateModel();
        minContext_ = maxContext_;
    }
}

void PpmdDecompressor::Model::update1() {
    std::uint32_t s = foundState_;
    setFreq(s, freq(s) + 4);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    // Moves up one place at most. A state that does not pass the one before it is within MAX_FREQ,
    // as that one is, so the check for a rescale is needed after a swap alone.
    if (freq(s) > freq(s - STATE)) {
        swapStates(s, s - STATE);
        foundState_ = s -= STATE;
        if (freq(s) > MAX_FREQ) rescale();
    }
    nextContext();
}

void PpmdDecompressor::Model::update1First() {
    // Taken before the frequencies change: the first symbol counts as well predicted when it holds
    // at least half of the sum.
    prevSuccess_ = 2 * freq(foundState_) >= summFreq(minContext_);
    runLength_ += static_cast<std::int32_t>(prevSuccess_);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    setFreq(foundState_, freq(foundState_) + 4);
    if (freq(foundState_) > MAX_FREQ) rescale();
    nextContext();
}

void PpmdDecompressor::Model::updateBinary() {
    setFreq(foundState_, freq(foundState_) + (freq(foundState_) < 196));
    prevSuccess_ = 1;
    ++runLength_;
    nextContext();
}

// For a symbol found after an escape. It goes straight to updateModel(), because the longer
// contexts that escaped must now learn the symbol.
void PpmdDecompressor::Model::update2() {
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    setFreq(foundState_, freq(foundState_) + 4);
    if (freq(foundState_) > MAX_FREQ) rescale();
    runLength_ = initRunLength_;
    updateModel();
    minContext_ = maxContext_;
}

std::uint32_t PpmdDecompressor::Model::makeEscapeFreq(unsigned numMasked, std::uint32_t& escFreq,
                                                      See*& see) {
    const unsigned ns = numStats(minContext_);
    // All 256 symbols are present, so the fixed frequency 1 serves, and the suffix, which the root
    // lacks, is not read.
    if (ns == 0xFF) {
        see = &dummySee_;
        escFreq = 1;
        return 0;
    }
    // At least two symbols are present after an escape, so ns + 2 runs from 3 to 256 and the row
    // from 0 to 23.
    see = &see_[ns2Indx_[ns + 2] - 3][(summFreq(minContext_) > 11 * (ns + 1)) +
                                      2 * (2 * ns < numStats(suffix(minContext_)) + numMasked) +
                                      flags(minContext_)];
    const unsigned r = see->summ >> see->shift;
    see->summ = static_cast<std::uint16_t>(see->summ - r);
    // At least 1, so that an escape can still be coded.
    escFreq = r + (r == 0);
    return 0;
}

void PpmdDecompressor::Model::refill() {
    // Asks for a whole block, so input after the last coded byte may be consumed as well.
    const std::uint32_t n = input->read(inputBuffer, BUFFER_SIZE);
    if (n == 0) fail(TRUNCATED);
    inNext = inputBuffer;
    inEnd = inputBuffer + n;
}

bool PpmdDecompressor::Model::startRangeDecoder() {
    low_ = 0;
    range_ = 0xFFFFFFFF;
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | nextByte();
    return code_ < 0xFFFFFFFF;
}

// Looks in minContext_ first and after each escape in a shorter context, leaving out symbols
// already ruled out. The symbol is read from foundState_ before an update runs, since updates can
// move or free the state.
int PpmdDecompressor::Model::decodeSymbol() {
    // 0xFF for a symbol still possible, 0 for one an escape ruled out: the escape loop below
    // adds and counts through it without a branch per symbol.
    std::uint8_t possible[256];
    if (numStats(minContext_) != 0) {
        std::uint32_t s = stats(minContext_);
        const std::uint32_t count = threshold(summFreq(minContext_));
        std::uint32_t hiCnt = freq(s);
        if (count < hiCnt) {
            decode(0, hiCnt);
            foundState_ = s;
            const int sym = static_cast<int>(symbol(s));
            update1First();
            return sym;
        }
        prevSuccess_ = 0;
        unsigned i = numStats(minContext_);
        do {
            s += STATE;
            hiCnt += freq(s);
            if (hiCnt > count) {
                decode(hiCnt - freq(s), freq(s));
                foundState_ = s;
                const int sym = static_cast<int>(symbol(s));
                update1();
                return sym;
            }
        } while (--i);
        // Counts from hiCnt up to the sum mean an escape; beyond the sum lies only the remainder
        // of the division, which an encoder does not use.
        if (count >= summFreq(minContext_)) return -2;
        decode(hiCnt, summFreq(minContext_) - hiCnt);
        std::memset(possible, 0xFF, sizeof possible);
        const std::uint32_t first = stats(minContext_);
        for (std::uint32_t t = first; t <= s; t += STATE) possible[symbol(t)] = 0;
    } else {
        const std::uint32_t one = oneState(minContext_);
        std::uint16_t& prob = binSumm_[ns2Indx_[freq(one) - 1]]
                                      [ns2BsIndx_[numStats(suffix(minContext_))] + prevSuccess_ +
                                       flags(minContext_) + ((runLength_ >> 26) & 0x20)];
        range_ >>= 14;
        if (range_ == 0) return -2;
        // A success moves the probability by 128 less a 128th of itself, 8594 to 8655 for example;
        // an escape subtracts just that 128th, giving 8527, whose table index is 8.
        if (code_ / range_ < prob) {
            decode(0, prob);
            prob = static_cast<std::uint16_t>(prob + (1u << INT_BITS) - ((prob + 32) >> 7));
            foundState_ = one;
            const int sym = static_cast<int>(symbol(one));
            updateBinary();
            return sym;
        }
        decode(prob, BIN_SCALE - prob);
        prob = static_cast<std::uint16_t>(prob - ((prob + 32) >> 7));
        initEsc_ = ESCAPE_BY_PROBABILITY[prob >> 10];
        std::memset(possible, 0xFF, sizeof possible);
        possible[symbol(one)] = 0;
        prevSuccess_ = 0;
    }

    for (;;) {
        const unsigned numMasked = numStats(minContext_);
        // A suffix with as many symbols as the context just left holds the same ones, all ruled
        // out, so no escape is coded for it. Escaping from the root, which has no suffix, is the
        // end mark.
        do {
            ++orderFall_;
            if (suffix(minContext_) == 0) return -1;
            minContext_ = suffix(minContext_);
        } while (numStats(minContext_) == numMasked);

        // Over the whole list, so that the loop's end does not wait for the masks.
        const std::uint32_t first = stats(minContext_);
        const std::uint32_t end = first + (numStats(minContext_) + 1) * STATE;
        std::uint32_t hiCnt = 0;
        for (std::uint32_t s = first; s != end; s += STATE) hiCnt += freq(s) & possible[symbol(s)];

        std::uint32_t freqSum;
        See* see;
        makeEscapeFreq(numMasked, freqSum, see);
        freqSum += hiCnt;
        const std::uint32_t count = threshold(freqSum);
        if (count < hiCnt) {
            // The first possible symbol whose cumulated frequency passes count.
            std::uint32_t s = first;
            std::uint32_t cumulated = freq(s) & possible[symbol(s)];
            // Ends inside the list because count is below hiCnt. A ruled-out symbol adds 0 and
            // cannot end the loop, so the state found is a possible one.
            while (cumulated <= count) {
                s += STATE;
                cumulated += freq(s) & possible[symbol(s)];
            }
            decode(cumulated - freq(s), freq(s));
            see->update();
            foundState_ = s;
            const int sym = static_cast<int>(symbol(s));
            update2();
            return sym;
        }
        if (count >= freqSum) return -2;
        decode(hiCnt, freqSum - hiCnt);
        // Another escape raises the estimate by the whole total, so the next escape frequency from
        // this entry is higher.
        see->summ = static_cast<std::uint16_t>(see->summ + freqSum);
        for (std::uint32_t s = first; s != end; s += STATE) possible[symbol(s)] = 0;
    }
}

// ---------------------------------------------------------------- decompressor

PpmdDecompressor::PpmdDecompressor(std::uint8_t* inputBuffer, std::uint8_t* outputBuffer)
    : inputBuffer_(inputBuffer), outputBuffer_(outputBuffer) {
    if (inputBuffer_ == nullptr) {
        ownInput_.reset(new std::uint8_t[BUFFER_SIZE]);
        inputBuffer_ = ownInput_.get();
    }
    if (outputBuffer_ == nullptr) {
        ownOutput_.reset(new std::uint8_t[BUFFER_SIZE]);
        outputBuffer_ = ownOutput_.get();
    }
}

PpmdDecompressor::~PpmdDecompressor() = default;

// Reads the two header bytes, then decodes exactly size symbols block by block. On bad data or an
// early end mark it writes the symbols decoded so far before it throws. The model object and its
// memory stay for the next call.
std::uint64_t PpmdDecompressor::process(stream::Input& input, stream::Output& output,
                                        std::uint64_t size) {
    std::uint8_t header[2];
    if (stream::readFully(input, header, 2) != 2) fail(HEADER_MISSING);
    // Little-endian: 4 bits of order less one, 8 bits of MiB less one, 4 bits of restoration.
    // Bytes 03 00 give order 4, 1 MiB and restoration 0.
    const unsigned fields = header[0] | (header[1] << 8);
    const unsigned order = (fields & 0x0F) + 1;
    const std::uint32_t memoryMib = ((fields >> 4) & 0xFF) + 1;
    const unsigned restoration = fields >> 12;
    if (order < 2) fail(BAD_ORDER);
    if (restoration > 1) fail(BAD_RESTORATION);
    if (memoryMib > MEMORY_LIMIT_MIB) fail(MEMORY_TOO_LARGE);

    if (!model_) model_ = std::make_unique<Model>();
    Model& model = *model_;
    model.input = &input;
    model.inputBuffer = inputBuffer_;
    // An empty block makes the first nextByte() read from this input and not from what an earlier
    // call left.
    model.inNext = model.inEnd = inputBuffer_;
    // Runs before start(), so a stream that is cut off or bad in its first four bytes fails
    // without allocating the model's memory.
    if (!model.startRangeDecoder()) fail(BAD_DATA);
    model.start(order, memoryMib << 20, restoration);

    std::uint64_t written = 0;
    while (written < size) {
        const std::uint64_t left = size - written;
        const std::uint32_t chunk =
            left < BUFFER_SIZE ? static_cast<std::uint32_t>(left) : BUFFER_SIZE;
        for (std::uint32_t i = 0; i < chunk; ++i) {
            const int sym = model.decodeSymbol();
            if (sym < 0) {
                output.write(outputBuffer_, i);
                fail(sym == -1 ? EARLY_END : BAD_DATA);
            }
            outputBuffer_[i] = static_cast<std::uint8_t>(sym);
        }
        output.write(outputBuffer_, chunk);
        written += chunk;
    }
    output.flush();
    return written;
}

}  // namespace algorithm
