#pragma once
// The frame in which one ZIP entry is decoded, and the decoders of the methods. The
// reader builds the decoder of the entry's method through the method table (method_table.h),
// sets the running byte count and the one size the table names, calls process() once, reads
// the CRC-32 and the advanced count, and releases it. process() wraps the given streams in a
// read-ahead buffer (input) and in progress counting, a write-behind buffer and the CRC-32
// (output), lets the method's decompressor run, and reports progress to the engine every 16,384
// bytes. The stored and Deflate methods read and write whole blocks, so their streams go
// without the two buffers. It checks nothing itself: comparing the CRC-32 is the reader's job.
// A reader that decodes many entries lends each decoder its DecoderBuffers, so that the buffers
// and the stored and Deflate decompressors are made once per extraction rather than once per
// entry.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"
#include "stream/buffered_input.h"
#include "stream/input.h"
#include "stream/output.h"
#include "stream/progress_output.h"
#include "values/tracked_value.h"
#include "values/value.h"

namespace engine5 {
class Engine;
}  // namespace engine5

namespace algorithm {

class DecoderBuffers;

class MethodDecoder {
public:
    // Sizes of both buffers and the number of bytes between two progress reports.
    static constexpr std::uint32_t BUFFER_SIZE = 65536;
    static constexpr std::uint32_t PROGRESS_INTERVAL = 16384;

    // Decodes one entry from input (standing at its first data byte) into output. Sets crc
    // and advances progressPosition; after a failure neither is updated, and the bytes that
    // reached the write-behind buffer have been passed on to output.
    virtual void process(stream::Input& input, stream::Output& output);
    virtual ~MethodDecoder();
    MethodDecoder(const MethodDecoder&) = delete;
    MethodDecoder& operator=(const MethodDecoder&) = delete;

    // The engine's running count of uncompressed bytes (the base of progress positions).
    engine5::Value<std::uint64_t> progressPosition;
    engine5::TrackedValue<std::uint64_t> outputSize;
    engine5::TrackedValue<std::uint64_t> inputSize;
    // CRC-32 of the bytes the last process() wrote.
    engine5::Value<std::uint32_t> crc;

    // Makes process() read ahead and write behind in the buffers' memory instead of its own;
    // the buffers must outlive the decoder.
    void borrowBuffers(DecoderBuffers& buffers) { buffers_ = &buffers; }

protected:
    MethodDecoder(engine5::Engine& engine, std::unique_ptr<Decompressor> decompressor);
    // Runs the buffers' decompressor of the method and borrows the buffers.
    MethodDecoder(engine5::Engine& engine, Decompressor& borrowed, DecoderBuffers& buffers);

    // Runs the decompressor as the method needs it; returns the number of bytes written.
    virtual std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) = 0;
    // Whether the decompressor reads and writes in small pieces, which the frame then gathers
    // in its read-ahead and write-behind buffers.
    virtual bool wantsBuffers() const { return true; }

    Decompressor& decompressor() { return decompressor_; }

private:
    // The decompressor between the buffers, or straight on input and output.
    std::uint64_t decodeBuffered(stream::Input& input, stream::Output& output);
    std::uint64_t decodeUnbuffered(stream::Input& input, stream::Output& output);

    // Raises the engine's progress notification for each report of the progress output and
    // turns a "stop" answer into an Evacuation.
    class ProgressHook final : public stream::ProgressListener {
    public:
        explicit ProgressHook(engine5::Engine& engine) : engine_(engine) {}
        void onProgress(const stream::ProgressEvent& event) override;

        engine5::Value<std::uint64_t> base;

    private:
        engine5::Engine& engine_;
    };

    // Holds the engine that receives progress.
    std::unique_ptr<ProgressHook> progressHook_;
    // Empty when the decompressor is borrowed.
    std::unique_ptr<Decompressor> ownDecompressor_;
    Decompressor& decompressor_;
    DecoderBuffers* buffers_ = nullptr;
};

// Method 0: copies inputSize bytes.
class StoredDecoder final : public MethodDecoder {
public:
    explicit StoredDecoder(engine5::Engine& engine);
    // With the copier and the buffers of buffers.
    StoredDecoder(engine5::Engine& engine, DecoderBuffers& buffers);
    // The method table's factory: with the copier and the buffers of buffers.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    // The copier reads and writes whole blocks: buffers in between would only copy them again.
    bool wantsBuffers() const override { return false; }
};

// Method 1: Shrink, over inputSize compressed bytes.
class ShrinkDecoder final : public MethodDecoder {
public:
    explicit ShrinkDecoder(engine5::Engine& engine);
    // The method table's factory, borrowing the buffers.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
};

// Methods 2 to 5: Reduce with compression factor 1 to 4, producing outputSize bytes.
class ReduceDecoder final : public MethodDecoder {
public:
    ReduceDecoder(engine5::Engine& engine, std::uint32_t factor);
    // The method table's factory: the factor follows from the method number.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
};

// Method 6: Implode with or without the literal tree, with the 8 KiB or the 4 KiB window,
// producing outputSize bytes.
class ImplodeDecoder final : public MethodDecoder {
public:
    ImplodeDecoder(engine5::Engine& engine, bool literalTree, bool largeWindow);
    // The method table's factory: the trees and the window as the flags say.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
};

// Method 8: Deflate. Inflate ends at the stream's last block, so neither size is read.
class DeflateDecoder final : public MethodDecoder {
public:
    explicit DeflateDecoder(engine5::Engine& engine);
    // With the Inflate decompressor and the buffers of buffers.
    DeflateDecoder(engine5::Engine& engine, DecoderBuffers& buffers);
    // The method table's factory: with the Inflate decompressor and the buffers of buffers.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    // Inflate reads its input in chunks of its own and writes whole windows.
    bool wantsBuffers() const override { return false; }
};

// Method 9: Deflate64, Inflate with the 64 KiB window and its longer lengths and distances.
// It ends at the stream's last block, so neither size is read. Its decompressor is its own,
// made for the entry: the window it needs is twice the one the buffers lend to Deflate.
class Deflate64Decoder final : public MethodDecoder {
public:
    explicit Deflate64Decoder(engine5::Engine& engine);
    // The method table's factory.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    // Inflate reads its input in chunks of its own and writes whole windows.
    bool wantsBuffers() const override { return false; }
};

// Method 12: bzip2, every stream until the data ends. Neither size is read. Its decompressor
// is its own, made for the entry, with the block array the stream's level asks for.
class Bzip2Decoder final : public MethodDecoder {
public:
    explicit Bzip2Decoder(engine5::Engine& engine);
    // The method table's factory.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    // The decompressor reads its input in chunks of its own and writes whole buffers.
    bool wantsBuffers() const override { return false; }
};

}  // namespace algorithm
