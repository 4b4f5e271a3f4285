// See entry_compressor.h. Deflate is zlib's raw stream (ZIP method 8 has no zlib header).
#include "builder/entry_compressor.h"

#include <zlib.h>

#include <iterator>
#include <string>

#include "zip/zip_format.h"

namespace builder {

namespace {

#ifdef ZIPSFX_LIBRARY_COMPRESSORS
// The same macro sets the availability flag in CHOICES and compiles the cases in createCompressor.
// The two must change together, or the table would offer a method that cannot be created.
constexpr bool LIBRARIES = true;
#else
constexpr bool LIBRARIES = false;
#endif

// Levels: zlib's and bzip2's 1 to 9 (bzip2's is its block size in 100 kB), the LZMA SDK's
// and xz's presets, and zstd's ordinary levels (20 to 22 need windows of up to 128 MiB).
const MethodChoice CHOICES[] = {
    {Compression::Store, "store", format::zip::METHOD_STORED, 1, 9, 6, true},
    {Compression::Deflate, "deflate", format::zip::METHOD_DEFLATED, 1, 9, 6, true},
    {Compression::Lzma, "lzma", format::zip::METHOD_LZMA, 1, 9, 5, true},
    {Compression::Bzip2, "bzip2", format::zip::METHOD_BZIP2, 1, 9, 9, LIBRARIES},
    {Compression::Xz, "xz", format::zip::METHOD_XZ, 0, 9, 6, LIBRARIES},
    {Compression::Zstd, "zstd", format::zip::METHOD_ZSTANDARD, 1, 19, 3, LIBRARIES},
};

// The output goes out in pieces of this size.
constexpr std::size_t OUTPUT_PIECE = 256 * 1024;

// Keeps one zlib stream and one output buffer for its whole life and uses them again for each
// entry passed to compress.
class DeflateCompressor final : public EntryCompressor {
public:
    explicit DeflateCompressor(int level) : output_(OUTPUT_PIECE, '\0') {
        // Negative window bits are how zlib is asked for a raw stream; a positive value would wrap
        // the data in a zlib header and checksum.
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw CompressorFailure("zlib cannot start compressing");
    }
    ~DeflateCompressor() override { deflateEnd(&stream_); }
    // A copy would share zlib's internal state, and both destructors would then free it.
    DeflateCompressor(const DeflateCompressor&) = delete;
    DeflateCompressor& operator=(const DeflateCompressor&) = delete;

    // Returns true once the stream is complete and false as soon as the output refuses a piece;
    // zlib failures throw.
    bool compress(PieceSource& source, std::uint64_t, CompressedOutput& output) override {
        // Starts a new stream with the same level and memory, also after a call that stopped
        // halfway.
        if (deflateReset(&stream_) != Z_OK)
            throw CompressorFailure("zlib cannot start compressing");
        for (;;) {
            const auto piece = source.next();
            // An empty piece marks the end of the source, so an empty file goes straight to
            // Z_FINISH and still gets a valid stream.
            const int flush = piece.second == 0 ? Z_FINISH : Z_NO_FLUSH;
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.first));
            stream_.avail_in = static_cast<uInt>(piece.second);
            int result;
            do {
                stream_.next_out = reinterpret_cast<Bytef*>(&output_[0]);
                stream_.avail_out = static_cast<uInt>(output_.size());
                result = deflate(&stream_, flush);
                // Z_BUF_ERROR is let through: it only means there was nothing left to do, as when
                // the last output filled the buffer exactly.
                if (result == Z_STREAM_ERROR)
                    throw CompressorFailure("zlib failed to compress the file");
                // A full buffer means more may be waiting, so 600 KiB of pending output leaves as
                // 256, 256 and 88 KiB. When finishing, the loop also runs on until zlib reports
                // the stream's end.
                if (!output.write(output_.data(), output_.size() - stream_.avail_out)) return false;
            } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
            if (flush == Z_FINISH) return true;
        }
    }

private:
    z_stream stream_{};
    std::string output_;
};

}  // namespace

// The table includes methods this build cannot write, so callers have to look at the flag of each.
const MethodChoice* methodChoices(std::size_t& count) {
    count = std::size(CHOICES);
    return CHOICES;
}

const MethodChoice& methodChoice(Compression compression) {
    for (const MethodChoice& choice : CHOICES)
        if (choice.compression == compression) return choice;
    // A value missing from the table is treated as store, the first row.
    return CHOICES[0];
}

std::unique_ptr<EntryCompressor> createCompressor(Compression compression, int level) {
    switch (compression) {
        case Compression::Deflate: return std::make_unique<DeflateCompressor>(level);
        case Compression::Lzma: return createLzmaCompressor(level);
#ifdef ZIPSFX_LIBRARY_COMPRESSORS
        case Compression::Bzip2: return createBzip2Compressor(level);
        case Compression::Xz: return createXzCompressor(level);
        case Compression::Zstd: return createZstdCompressor(level);
#endif
        // Store ends here as well, as it has no compressor, and so do the library methods when
        // they are not compiled in.
        default: break;
    }
    throw CompressorFailure(std::string("this mksfx cannot write ") +
                            methodChoice(compression).name);
}

}  // namespace builder
