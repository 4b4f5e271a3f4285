#pragma once
// The abstract byte output every decoder and record writer works against. Only write(byte)
// and tell() must be provided; block writes, fill, copy and resize have defaults built on
// them. Failures are thrown, never returned.
//
// The operations come in three groups, in this order: byte writing (write(buffer, count),
// write(byte), fill), copying (copy) and the stream's own operations (tell, size, resize,
// flush, close).
//
// The two write() overloads hide each other: a class that overrides only one of them brings
// the other back with `using Output::write;`.

#include <cstdint>

#include "stream/stream.h"

namespace stream {

class Input;

class Output {
public:
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Writes count bytes from buffer. The default writes them one by one and takes a null
    // buffer for an empty one.
    virtual void write(const void* buffer, std::uint32_t count);
    virtual void write(std::uint8_t byte) = 0;
    // Writes count copies of byte.
    virtual void fill(std::uint64_t count, std::uint8_t byte);

    // Reads up to count bytes from input and writes them here, then flushes; returns how
    // many were copied. UNKNOWN_SIZE copies until the input ends.
    virtual std::uint64_t copy(Input& input, std::uint64_t count);

    // Position of the next byte written.
    virtual std::uint64_t tell() = 0;
    // The default takes the position for the size.
    virtual std::uint64_t size();
    // Grows the stream to newSize with zero bytes; the default cannot shrink it.
    virtual void resize(std::uint64_t newSize);
    // Passes buffered bytes on; the default holds none.
    virtual void flush();
    // Releases what the stream holds; the default has nothing to release.
    virtual void close();

protected:
    Output() = default;
};

}  // namespace stream
