#pragma once
// bzip2 (ZIP method 12): streams of the form "BZh" and a block size digit 1 to 9, each a run of
// blocks (Huffman-coded move-to-front values with zero runs, over a Burrows-Wheeler transform
// of run-length-coded bytes) ended by an end-of-stream mark. Streams may follow each other, as
// parallel compressors write them; the data ends with the input or with bytes after a stream
// that do not begin another one (as the next header after an entry's data), which are not
// decoded. It needs no size; the input may be read ahead past the end of the data.
//
// Every block's CRC and every stream's combined CRC is checked; every count and index the data
// states is checked against the table or block it refers to before it is used, so a crafted
// stream fails with an algorithm exception and never reads or writes outside its arrays.
// Blocks marked randomised (written by no compressor since 1999) are refused.
//
// Memory: the block array holds one 32-bit word per byte of the largest block size seen, up to
// 3.6 MB for level 9, allocated at the first stream and kept with the object; the input chunk
// and the output buffer are 64 KiB each, the Huffman tables and selectors some 40 KiB.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"

namespace algorithm {

class Bzip2Decompressor final : public Decompressor {
public:
    Bzip2Decompressor();
    ~Bzip2Decompressor() override;

    using Decompressor::process;
    // Decodes every stream until the input ends; returns the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace algorithm
