#pragma once
// A bit input that looks ahead past the end of the input with zero bits.

#include "codecs/bit_input.h"

namespace algorithm {

// At the end of the input need() appends a zero byte for every byte missing, so the bits are
// there (and a later request finds them), but it still reports the shortage. Used by Inflate
// and Implode, which look ahead further than a stream's last code.
class PeekingBitInput final : public BitInput {
public:
    using BitInput::BitInput;

    bool need(unsigned n) override {
        bool complete = true;
        while (count_ < n) {
            if (!takeByte()) {
                complete = false;
                count_ += 8;  // a zero byte: the buffer already has zeros above count_
            }
        }
        return complete;
    }
    // The next n bits without consuming them (zeros past the end of the input).
    virtual int peek(unsigned n) {
        need(n);
        return static_cast<int>(buffer_ & mask(n));
    }
    virtual int peekBit() { return peek(1); }
    // Consumes n bits, unless need(n) reported a missing byte.
    virtual void drop(unsigned n) {
        if (!need(n)) return;
        buffer_ >>= n;
        count_ -= n;
    }
    virtual void dropBit() { drop(1); }
    // The complement of the next n bits, masked to n bits, without consuming them; -1 when
    // need(n) reported a missing byte. Implode stores its trees complemented.
    int peekInverted(unsigned n) {
        if (!need(n)) return -1;
        return static_cast<int>(~buffer_ & mask(n));
    }
};

}  // namespace algorithm
