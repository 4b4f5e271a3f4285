#pragma once
// The one table of ZIP compression methods: a row per method this system knows, with its name,
// the factory of its decoder (none for a method the stub cannot extract) and the size that
// decoder runs for, and the version of the format it needs. The reader's refusal check and its
// choice of decoder, the fuzz targets and the benchmarks read it; a method is refused because
// its row has no decoder, because it has no row, or because an entry needs a later version
// than its row accepts, nowhere else. Adding a method is its decoder class and its row here.

#include <cstdint>
#include <iterator>
#include <memory>

#include "codecs/lzma_decoders.h"
#include "codecs/method_decoder.h"
#include "codecs/ppmd_decoder.h"
#include "codecs/zstd_decoder.h"
#include "zip/zip_format.h"

namespace algorithm {

class DecoderBuffers;

// Builds the decoder of one entry from its method number (Reduce takes its factor from it),
// its general purpose flags (Implode its trees and window) and the extraction's buffers,
// which the decoder borrows and which must outlive it.
using DecoderFactory = std::unique_ptr<MethodDecoder> (*)(engine5::Engine& engine,
                                                          std::uint16_t method, std::uint16_t flags,
                                                          DecoderBuffers& buffers);

struct Method {
    std::uint16_t number;
    const char* name;
    // Null where the stub has no decoder.
    DecoderFactory createDecoder;
    // True where the decoder runs through the entry's compressed data, so that its output
    // ends with its input: the reader sets its inputSize. False where it runs until it has
    // made outputSize bytes or its stream says it ends: the reader sets its outputSize.
    bool boundedByInput;
    // The "version needed to extract" (major * 10 + minor) that the method's own format
    // asks for.
    std::uint8_t version;

    // Whether the stub extracts entries of this method.
    constexpr bool stubSupports() const { return createDecoder != nullptr; }
    // The highest "version needed" an entry of this method may state: its own, or that of
    // ZIP64 fields, which the reader reads for every method (writers that stream state 4.5
    // whatever the method). A later version asks for a feature the stub lacks.
    constexpr std::uint16_t highestVersionAccepted() const {
        return version > format::zip::VERSION_ZIP64 ? version : format::zip::VERSION_ZIP64;
    }
};

// In ascending order of number (checked below), one row a number.
inline constexpr Method METHODS[] = {
    {format::zip::METHOD_STORED, "stored", &StoredDecoder::create, true, 10},
    {format::zip::METHOD_SHRUNK, "Shrink", &ShrinkDecoder::create, true, 10},
    {format::zip::METHOD_REDUCED_1, "Reduce, factor 1", &ReduceDecoder::create, false, 10},
    {format::zip::METHOD_REDUCED_2, "Reduce, factor 2", &ReduceDecoder::create, false, 10},
    {format::zip::METHOD_REDUCED_3, "Reduce, factor 3", &ReduceDecoder::create, false, 10},
    {format::zip::METHOD_REDUCED_4, "Reduce, factor 4", &ReduceDecoder::create, false, 10},
    {format::zip::METHOD_IMPLODED, "Implode", &ImplodeDecoder::create, false, 10},
    {format::zip::METHOD_TOKENIZED, "Tokenize", nullptr, false, 10},
    {format::zip::METHOD_DEFLATED, "Deflate", &DeflateDecoder::create, false, 20},
    {format::zip::METHOD_DEFLATE64, "Deflate64", &Deflate64Decoder::create, false, 21},
    {format::zip::METHOD_DCL_IMPLODED, "PKWARE DCL Implode", nullptr, false, 25},
    {format::zip::METHOD_BZIP2, "bzip2", &Bzip2Decoder::create, false, 46},
    {format::zip::METHOD_LZMA, "LZMA", &LzmaDecoder::create, false, 63},
    {format::zip::METHOD_ZSTANDARD, "Zstandard", &ZstandardDecoder::create, true, 63},
    {format::zip::METHOD_XZ, "XZ", &XzDecoder::create, false, 63},
    {format::zip::METHOD_JPEG, "JPEG", nullptr, false, 63},
    {format::zip::METHOD_WAVPACK, "WavPack", nullptr, false, 63},
    {format::zip::METHOD_PPMD, "PPMd", &PpmdDecoder::create, false, 63},
    {format::zip::METHOD_AES, "AES encryption", nullptr, false, 51},
};

constexpr bool ascendingNumbers() {
    for (const Method* row = METHODS + 1; row != METHODS + std::size(METHODS); ++row)
        if (row[-1].number >= row->number) return false;
    return true;
}
static_assert(ascendingNumbers(), "one row a method number, in ascending order");

// The row of `number`, or null for a method the table does not know.
constexpr const Method* findMethod(std::uint16_t number) {
    for (const Method& method : METHODS)
        if (method.number == number) return &method;
    return nullptr;
}

// The row of `number` when the stub decodes that method, else null.
constexpr const Method* decodableMethod(std::uint16_t number) {
    const Method* method = findMethod(number);
    return method != nullptr && method->stubSupports() ? method : nullptr;
}

// The row of `number` when the stub extracts an entry of that method stating `versionNeeded`
// (the low byte of the field: the high one is not a version), else null. The reader refuses
// an entry here and nowhere else.
constexpr const Method* extractableMethod(std::uint16_t number, std::uint8_t versionNeeded) {
    const Method* method = decodableMethod(number);
    return method != nullptr && versionNeeded <= method->highestVersionAccepted() ? method
                                                                                  : nullptr;
}

}  // namespace algorithm
