#pragma once
// The compression methods mksfx writes a folder's files in: for each, its ZIP method number,
// the version a reader needs for it, its levels, and the compressor that streams one entry's
// data. The compressors use the libraries of the field (zlib, the LZMA SDK's encoder,
// libbz2, liblzma, libzstd); a build without one of those libraries (mksfx.exe) lists the
// method as unavailable, and the command line refuses it there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "builder/command_line.h"

namespace builder {

// A method and what the command line and the writer need to know of it.
struct MethodChoice {
    Compression compression;
    const char* name;  // as --method takes it
    std::uint16_t zipMethod;
    int lowestLevel;
    int highestLevel;
    int defaultLevel;
    bool available;  // this build can write it
};

// Every method, in the order --help lists them.
const MethodChoice* methodChoices(std::size_t& count);
const MethodChoice& methodChoice(Compression compression);

// A compressor's failure, without the file's name (the writer adds it).
class CompressorFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry's data as the writer reads it: the next piece, empty at the end.
class PieceSource {
public:
    virtual std::pair<const char*, std::size_t> next() = 0;

protected:
    ~PieceSource() = default;
};

// Where the compressed bytes go. write answers false once the entry is no smaller than its
// file: the compressor then stops, and the writer stores the entry.
class CompressedOutput {
public:
    virtual bool write(const char* bytes, std::size_t count) = 0;

protected:
    ~CompressedOutput() = default;
};

class EntryCompressor {
public:
    virtual ~EntryCompressor() = default;
    // Compresses the source's `size` bytes into output; answers false when output stopped it.
    virtual bool compress(PieceSource& source, std::uint64_t size, CompressedOutput& output) = 0;
    // The general purpose flags the method's entries carry.
    virtual std::uint16_t flags() const { return 0; }
};

// One compressor for all entries of an archive (it keeps its state between them). Not for
// Store, nor for a method this build lacks.
std::unique_ptr<EntryCompressor> createCompressor(Compression compression, int level);

// Made by the LZMA SDK's encoder (lzma_compressor.cpp); the others by their libraries
// (library_compressors.cpp, where the build has them).
std::unique_ptr<EntryCompressor> createLzmaCompressor(int level);
std::unique_ptr<EntryCompressor> createBzip2Compressor(int level);
std::unique_ptr<EntryCompressor> createXzCompressor(int level);
std::unique_ptr<EntryCompressor> createZstdCompressor(int level);

}  // namespace builder
