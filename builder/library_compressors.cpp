// bzip2 (ZIP method 12) through libbz2, xz (method 95: the .xz container over LZMA2, with a
// CRC-64 check) through liblzma, and Zstandard (method 93: one frame with its content size
// and checksum) through libzstd. Linux builds only: Debian has no Windows builds of these
// libraries, so mksfx.exe goes without them.
#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <string>

#include "builder/entry_compressor.h"

namespace builder {

namespace {

// Streams entries through libbz2, liblzma or libzstd behind the common EntryCompressor interface.
// Each compress() sets its library up for the entry, then pulls pieces from the source and calls
// the library until a piece is used up, handing what lands in output_ to the writer. An empty
// piece switches to the finishing action, repeated until the library reports the end. A false
// answer from the writer ends the call with false, and library errors become CompressorFailure.
// The output buffer is shared by successive calls, so an object handles one entry at a time.
constexpr std::size_t OUTPUT_PIECE = 256 * 1024;
// bzip2 counts its block size in units of 100,000 bytes.
constexpr std::uint64_t BZIP2_BLOCK_UNIT = 100000;

// Keeps only the level and the buffer between entries; the libbz2 stream lives within one
// compress() call.
class Bzip2Compressor final : public EntryCompressor {
public:
    explicit Bzip2Compressor(int level) : level_(level), output_(OUTPUT_PIECE, '\0') {}

    // The size serves only to choose the block size. At level 9, 250,000 bytes round up to 3
    // units, so blocks of 300,000 bytes are used; an empty file would give 0 and is raised to 1,
    // the least libbz2 accepts.
    bool compress(PieceSource& source, std::uint64_t size, CompressedOutput& output) override {
        // A block larger than the file holds nothing more; a smaller one asks the reader for
        // less memory.
        const int blocks = static_cast<int>(std::min<std::uint64_t>(
            level_, std::max<std::uint64_t>(1, (size + BZIP2_BLOCK_UNIT - 1) / BZIP2_BLOCK_UNIT)));
        // The zeroed allocator pointers make libbz2 use malloc and free.
        bz_stream stream{};
        if (BZ2_bzCompressInit(&stream, blocks, 0, 0) != BZ_OK)
            throw CompressorFailure("libbz2 cannot start compressing");
        // Releases libbz2's memory on every way out of the loop: the normal end, the writer's stop
        // and an exception. It is set up only after the init succeeded.
        struct End {
            bz_stream& stream;
            ~End() { BZ2_bzCompressEnd(&stream); }
        } end{stream};
        for (;;) {
            const auto piece = source.next();
            const int action = piece.second == 0 ? BZ_FINISH : BZ_RUN;
            // libbz2 declares next_in without const but only reads through it.
            stream.next_in = const_cast<char*>(piece.first);
            stream.avail_in = static_cast<unsigned>(piece.second);
            int result;
            // While running, the piece is done when avail_in reaches 0. When finishing, avail_in
            // is 0 from the start, so only BZ_STREAM_END shows that the buffered data is all out.
            do {
                stream.next_out = &output_[0];
                stream.avail_out = static_cast<unsigned>(output_.size());
                result = BZ2_bzCompress(&stream, action);
                if (result < 0) throw CompressorFailure("libbz2 failed to compress the file");
                // The count can be 0, since the library holds input back until it has a block to
                // compress; write has to accept that.
                if (!output.write(output_.data(), output_.size() - stream.avail_out)) return false;
            } while (action == BZ_FINISH ? result != BZ_STREAM_END : stream.avail_in != 0);
            if (action == BZ_FINISH) return true;
        }
    }

private:
    int level_;
    std::string output_;
};

// Keeps one lzma_stream for all entries, so liblzma can reuse its memory; the destructor frees it.
// Copying is deleted because two objects would then free the same encoder.
class XzCompressor final : public EntryCompressor {
public:
    explicit XzCompressor(int level) : output_(OUTPUT_PIECE, '\0') {
        // lzma_lzma_preset answers true when it fails, so the throw belongs to the true branch.
        if (lzma_lzma_preset(&options_, static_cast<std::uint32_t>(level)))
            throw CompressorFailure("liblzma has no preset " + std::to_string(level));
    }
    ~XzCompressor() override { lzma_end(&stream_); }
    XzCompressor(const XzCompressor&) = delete;
    XzCompressor& operator=(const XzCompressor&) = delete;

    bool compress(PieceSource& source, std::uint64_t size, CompressedOutput& output) override {
        // A dictionary larger than the file holds nothing more; a smaller one asks the reader
        // for less memory.
        lzma_options_lzma options = options_;
        // Only the local copy shrinks, so a small entry does not limit the next one. With an 8 MiB
        // preset dictionary, a file of 1,000,000 bytes gets a dictionary of that size, and one of
        // 100 bytes gets liblzma's minimum of 4096.
        if (size < options.dict_size)
            options.dict_size =
                static_cast<std::uint32_t>(std::max<std::uint64_t>(size, LZMA_DICT_SIZE_MIN));
        // The entry with LZMA_VLI_UNKNOWN ends the filter chain.
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Starting the encoder on a used stream begins afresh, even when the writer stopped the
        // previous entry midway.
        const lzma_ret started = lzma_stream_encoder(&stream_, filters, LZMA_CHECK_CRC64);
        if (started == LZMA_MEM_ERROR) throw CompressorFailure("not enough memory for liblzma");
        if (started != LZMA_OK) throw CompressorFailure("liblzma cannot start compressing");
        for (;;) {
            const auto piece = source.next();
            const lzma_action action = piece.second == 0 ? LZMA_FINISH : LZMA_RUN;
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(piece.first);
            stream_.avail_in = piece.second;
            lzma_ret result;
            do {
                stream_.next_out = reinterpret_cast<std::uint8_t*>(&output_[0]);
                stream_.avail_out = output_.size();
                result = lzma_code(&stream_, action);
                if (result != LZMA_OK && result != LZMA_STREAM_END)
                    throw CompressorFailure(result == LZMA_MEM_ERROR
                                                ? "not enough memory for liblzma"
                                                : "liblzma failed to compress the file");
                if (!output.write(output_.data(), output_.size() - stream_.avail_out)) return false;
            } while (action == LZMA_FINISH ? result != LZMA_STREAM_END : stream_.avail_in != 0);
            if (action == LZMA_FINISH) return true;
        }
    }

private:
    lzma_options_lzma options_{};
    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::string output_;
};

// Owns one libzstd context, reused by successive entries and freed once, hence no copying.
class ZstdCompressor final : public EntryCompressor {
public:
    explicit ZstdCompressor(int level)
        : level_(level), context_(ZSTD_createCCtx()), output_(OUTPUT_PIECE, '\0') {
        if (context_ == nullptr) throw CompressorFailure("not enough memory for libzstd");
    }
    ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;

    // The size is a promise here: libzstd reports an error if the pieces do not add up to it. The
    // reset comes first because it drops an entry stopped midway along with the parameters and the
    // pledged size, which is why all of them are set again each time.
    bool compress(PieceSource& source, std::uint64_t size, CompressedOutput& output) override {
        // The frame states the content size (its window then fits the file) and ends with the
        // checksum of the content.
        if (ZSTD_isError(ZSTD_CCtx_reset(context_, ZSTD_reset_session_and_parameters)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level_)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 1)) ||
            ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context_, size)))
            throw CompressorFailure("libzstd cannot start compressing");
        for (;;) {
            const auto piece = source.next();
            const ZSTD_EndDirective directive = piece.second == 0 ? ZSTD_e_end : ZSTD_e_continue;
            ZSTD_inBuffer in{piece.first, piece.second, 0};
            size_t remaining;
            do {
                ZSTD_outBuffer out{&output_[0], output_.size(), 0};
                // When ending, the result is the number of bytes still to flush, with 0 meaning
                // the frame is complete. When continuing, it is only a hint, so the loop looks at
                // in.pos instead.
                remaining = ZSTD_compressStream2(context_, &out, &in, directive);
                if (ZSTD_isError(remaining))
                    throw CompressorFailure(std::string("libzstd failed to compress the file: ") +
                                            ZSTD_getErrorName(remaining));
                if (!output.write(output_.data(), out.pos)) return false;
            } while (directive == ZSTD_e_end ? remaining != 0 : in.pos != in.size);
            if (directive == ZSTD_e_end) return true;
        }
    }

private:
    int level_;
    ZSTD_CCtx* context_;
    std::string output_;
};

}  // namespace

std::unique_ptr<EntryCompressor> createBzip2Compressor(int level) {
    return std::make_unique<Bzip2Compressor>(level);
}
std::unique_ptr<EntryCompressor> createXzCompressor(int level) {
    return std::make_unique<XzCompressor>(level);
}
std::unique_ptr<EntryCompressor> createZstdCompressor(int level) {
    return std::make_unique<ZstdCompressor>(level);
}

}  // namespace builder
