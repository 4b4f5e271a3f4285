#pragma once
// The base of every ZIP method's decompressor: it knows only an input stream, an output
// stream and, for some methods, a size. The base versions copy byte by byte; each method
// replaces the slot it is driven through and leaves the other one as it is.

#include <cstdint>

#include "stream/input.h"
#include "stream/output.h"

namespace algorithm {

class Decompressor {
public:
    Decompressor() = default;
    virtual ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Prepares for a new stream; the base has nothing to prepare.
    virtual void reset();
    // Decodes at most size units (what a size means is the method's); returns the number of
    // bytes written. The base copies up to size bytes, or until the input ends.
    virtual std::uint64_t process(stream::Input& input, stream::Output& output, std::uint64_t size);
    // Decodes until the data ends by itself; returns the number of bytes written. The base
    // copies until the input ends.
    virtual std::uint64_t process(stream::Input& input, stream::Output& output);
    // Ends a stream; the base has nothing to end.
    virtual void finish();
};

}  // namespace algorithm
