#pragma once
// The abstract byte input every reader of archive data works against. Only read() and
// tell() must be provided; the block read, skip and copy have byte-by-byte defaults that a
// faster stream replaces. Failures are thrown, never returned.
//
// The operations come in three groups, in this order: byte reading (read(buffer, count),
// read(), skip), copying (copy) and the stream's own operations (tell, size, close). They are
// kept in one class because no stream reaches Input by more than one route.
//
// The two read() overloads hide each other: a class that overrides only one of them brings
// the other back with `using Input::read;`.

#include <cstdint>

#include "stream/stream.h"

namespace stream {

class Output;

class Input {
public:
    virtual ~Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Reads up to count bytes into buffer; returns how many it stored. The default calls
    // read() until count bytes are stored or the input ends.
    virtual std::uint32_t read(void* buffer, std::uint32_t count);
    // The next byte as 0..255, or END_OF_STREAM.
    virtual int read() = 0;
    // Consumes up to count bytes; returns how many. The default reads them one by one.
    virtual std::uint64_t skip(std::uint64_t count);

    // Writes up to count bytes of this input into output, then flushes output; returns how
    // many were copied. UNKNOWN_SIZE copies until the input ends.
    virtual std::uint64_t copy(Output& output, std::uint64_t count);

    // Position of the next byte.
    virtual std::uint64_t tell() = 0;
    // Total size, or UNKNOWN_SIZE when the stream cannot tell.
    virtual std::uint64_t size();
    // Releases what the stream holds; the default has nothing to release.
    virtual void close();

protected:
    Input() = default;
};

// Reads up to count bytes, asking again after each short block read (a buffered input may
// deliver less than asked before its end); returns how many arrived, fewer only at the end.
std::uint32_t readFully(Input& input, void* buffer, std::uint32_t count);

}  // namespace stream
