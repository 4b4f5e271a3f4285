// LZMA (ZIP method 14) through the LZMA SDK's own encoder, compiled from the sources the
// lzma-dev package installs: it builds for mksfx.exe as it does for Linux. An entry holds the
// SDK's version (two bytes), the size of the properties (two bytes, little-endian: 5), the
// five properties bytes, then the LZMA stream. The stream ends with the end-of-stream marker,
// and the entry says so with general purpose bit 1: a reader needs no size to find its end.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "builder/entry_compressor.h"

extern "C" {
#include "7zVersion.h"
#include "LzmaEnc.h"
}

namespace builder {

namespace {

constexpr std::uint16_t FLAG_END_MARKER = 0x0002;
// Levels 7 to 9 ask for a 64 MiB dictionary, whose match finder takes some 700 MB, much of it
// in one piece: more than a 32-bit mksfx.exe finds room for. It keeps to level 6's 32 MiB.
constexpr UInt32 LARGEST_DICTIONARY = sizeof(void*) == 4 ? 1u << 25 : 1u << 26;

void* allocate(void*, size_t size) {
    return std::malloc(size);
}
void release(void*, void* address) {
    std::free(address);
}
ISzAlloc allocator = {&allocate, &release};

// The SDK's stream interfaces, each first in a struct that knows where to go.
struct Reader {
    ISeqInStream stream;
    PieceSource* source;
    std::pair<const char*, std::size_t> piece{nullptr, 0};
    bool ended = false;
    std::exception_ptr failure;
};

struct Writer {
    ISeqOutStream stream;
    CompressedOutput* output;
    bool stopped = false;
    std::exception_ptr failure;
};

SRes readPiece(void* p, void* buffer, size_t* size) {
    auto& reader = *static_cast<Reader*>(p);
    try {
        if (reader.piece.second == 0 && !reader.ended) {
            reader.piece = reader.source->next();
            reader.ended = reader.piece.second == 0;
        }
        const size_t count = reader.piece.second < *size ? reader.piece.second : *size;
        if (count != 0) std::memcpy(buffer, reader.piece.first, count);
        reader.piece.first += count;
        reader.piece.second -= count;
        *size = count;
        return SZ_OK;
    } catch (...) {
        // The exception cannot cross the C code: the compressor throws it again after.
        reader.failure = std::current_exception();
        *size = 0;
        return SZ_ERROR_READ;
    }
}

size_t writePiece(void* p, const void* buffer, size_t size) {
    auto& writer = *static_cast<Writer*>(p);
    if (writer.stopped) return 0;
    try {
        if (!writer.output->write(static_cast<const char*>(buffer), size)) {
            writer.stopped = true;
            return 0;
        }
        return size;
    } catch (...) {
        writer.failure = std::current_exception();
        return 0;
    }
}

class LzmaCompressor final : public EntryCompressor {
public:
    explicit LzmaCompressor(int level) : level_(level) {}

    bool compress(PieceSource& source, std::uint64_t size, CompressedOutput& output) override {
        CLzmaEncHandle encoder = LzmaEnc_Create(&allocator);
        if (encoder == nullptr) throw CompressorFailure("not enough memory for the LZMA encoder");
        struct Release {
            CLzmaEncHandle handle;
            ~Release() { LzmaEnc_Destroy(handle, &allocator, &allocator); }
        } release{encoder};

        CLzmaEncProps properties;
        LzmaEncProps_Init(&properties);
        properties.level = level_;
        // A small file needs no more dictionary than its size: less memory for both sides.
        properties.reduceSize = size < 0xFFFFFFFFu ? static_cast<UInt32>(size) : 0xFFFFFFFFu;
        if (LzmaEncProps_GetDictSize(&properties) > LARGEST_DICTIONARY)
            properties.dictSize = LARGEST_DICTIONARY;
        properties.writeEndMark = 1;
        properties.numThreads = 1;
        if (LzmaEnc_SetProps(encoder, &properties) != SZ_OK)
            throw CompressorFailure("the LZMA encoder refuses its settings");
        Byte coded[LZMA_PROPS_SIZE];
        SizeT codedSize = sizeof coded;
        if (LzmaEnc_WriteProperties(encoder, coded, &codedSize) != SZ_OK ||
            codedSize != LZMA_PROPS_SIZE)
            throw CompressorFailure("the LZMA encoder cannot state its properties");
        std::string head = {static_cast<char>(MY_VER_MAJOR), static_cast<char>(MY_VER_MINOR),
                            static_cast<char>(LZMA_PROPS_SIZE), 0};
        head.append(reinterpret_cast<const char*>(coded), codedSize);
        if (!output.write(head.data(), head.size())) return false;

        Reader reader{{&readPiece}, &source, {nullptr, 0}, false, nullptr};
        Writer writer{{&writePiece}, &output, false, nullptr};
        const SRes result = LzmaEnc_Encode(encoder, &writer.stream, &reader.stream, nullptr,
                                           &allocator, &allocator);
        if (reader.failure) std::rethrow_exception(reader.failure);
        if (writer.failure) std::rethrow_exception(writer.failure);
        if (writer.stopped) return false;
        if (result == SZ_ERROR_MEM)
            throw CompressorFailure("not enough memory for the LZMA encoder");
        if (result != SZ_OK) throw CompressorFailure("the LZMA encoder failed");
        return true;
    }

    std::uint16_t flags() const override { return FLAG_END_MARKER; }

private:
    int level_;
};

}  // namespace

std::unique_ptr<EntryCompressor> createLzmaCompressor(int level) {
    return std::make_unique<LzmaCompressor>(level);
}

}  // namespace builder
