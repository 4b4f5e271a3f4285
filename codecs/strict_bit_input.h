#pragma once
// A bit input whose bits stay short at the end of the input.

#include "codecs/bit_input.h"

namespace algorithm {

// At the end of the input the bits stay short: need() stops at the first missing byte. Used
// by Shrink and Reduce, whose data ends where the entry's bytes end.
class StrictBitInput final : public BitInput {
public:
    using BitInput::BitInput;

    bool need(unsigned n) override {
        while (count_ < n) {
            if (!takeByte()) return false;
        }
        return true;
    }
};

}  // namespace algorithm
