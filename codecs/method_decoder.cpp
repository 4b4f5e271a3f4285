// The stream chain of MethodDecoder::process, its progress hook, and the decoders of the
// stored, Deflate and Deflate64 methods (the legacy methods' decoders are in legacy_decoders.cpp).
#include "codecs/method_decoder.h"

#include "codecs/checksum_output.h"
#include "codecs/copy_decompressor.h"
#include "codecs/crc32.h"
#include "codecs/decoder_buffers.h"
#include "codecs/inflate_decompressor.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "stream/buffered_output.h"

namespace algorithm {

// decompressor_ is bound by dereferencing ownDecompressor_, so the class must declare the owner
// before the reference: members are initialised in declaration order. The pointer passed in must
// not be null.
MethodDecoder::MethodDecoder(engine5::Engine& engine, std::unique_ptr<Decompressor> decompressor)
    : progressPosition(0),
      outputSize(0),
      inputSize(0),
      crc(0),
      progressHook_(std::make_unique<ProgressHook>(engine)),
      ownDecompressor_(std::move(decompressor)),
      decompressor_(*ownDecompressor_) {}

// ownDecompressor_ stays empty here, so destroying the decoder leaves the borrowed decompressor
// alone. Both it and the buffers must outlive this object.
MethodDecoder::MethodDecoder(engine5::Engine& engine, Decompressor& borrowed,
                             DecoderBuffers& buffers)
    : progressPosition(0),
      outputSize(0),
      inputSize(0),
      crc(0),
      progressHook_(std::make_unique<ProgressHook>(engine)),
      decompressor_(borrowed),
      buffers_(&buffers) {}

MethodDecoder::~MethodDecoder() = default;

void MethodDecoder::process(stream::Input& input, stream::Output& output) {
    // Fixes the entry's starting point for the hook before any byte is decoded. progressPosition
    // itself moves only at the end, so with a start of 100,000 a report after 16,384 bytes gives
    // 116,384.
    progressHook_->base.set(progressPosition.read());
    Crc32 checksum(0xFFFFFFFF);
    // The checksum sits next to the real output, behind any write-behind buffer, so it covers the
    // bytes in the order and form in which they are passed on.
    stream::ChecksumOutput checked(output, checksum);
    const std::uint64_t written =
        wantsBuffers() ? decodeBuffered(input, checked) : decodeUnbuffered(input, checked);
    // Reached only when decoding did not throw, which is why a failure leaves crc and
    // progressPosition as they were. The inversion completes the CRC-32 begun with all bits set.
    crc.set(~checksum.value.read());
    progressPosition.set(progressPosition.read() + written);
}

std::uint64_t MethodDecoder::decodeBuffered(stream::Input& input, stream::Output& output) {
    // Innermost first; leaving the scope releases them in reverse, which flushes the
    // write-behind buffer even after a failure.
    stream::BufferedOutput buffered =
        buffers_ ? stream::BufferedOutput(output, buffers_->output(), BUFFER_SIZE)
                 : stream::BufferedOutput(output, BUFFER_SIZE);
    // Counts in front of the write-behind buffer, so progress follows what the decompressor has
    // produced, part of which may not have reached the output yet.
    stream::ProgressOutput counted(buffered, PROGRESS_INTERVAL, 0);
    counted.addListener(*progressHook_);
    stream::BufferedInput bufferedInput =
        buffers_ ? stream::BufferedInput(input, buffers_->input(), BUFFER_SIZE)
                 : stream::BufferedInput(input, BUFFER_SIZE);

    const std::uint64_t written = runDecompressor(bufferedInput, counted);
    // Every byte must pass the checksum before it is read.
    buffered.flush();
    return written;
}

// The lent buffers are not used on this path; a decoder that comes here gains only the borrowed
// decompressor from them.
std::uint64_t MethodDecoder::decodeUnbuffered(stream::Input& input, stream::Output& output) {
    stream::ProgressOutput counted(output, PROGRESS_INTERVAL, 0);
    counted.addListener(*progressHook_);
    return runDecompressor(input, counted);
}

void MethodDecoder::ProgressHook::onProgress(const stream::ProgressEvent& event) {
    const std::uint32_t position = static_cast<std::uint32_t>(base.read() + event.done);
    // A false answer from the engine stops the decoding: the exception unwinds through the
    // decompressor and process(), past the lines that set the results.
    if (!engine_.progress.raise(position)) generic::raise<corvalt5::exception::Evacuation>("");
}

StoredDecoder::StoredDecoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<CopyDecompressor>(BUFFER_SIZE)) {}

StoredDecoder::StoredDecoder(engine5::Engine& engine, DecoderBuffers& buffers)
    : MethodDecoder(engine, buffers.copier(), buffers) {}

// The method number and flags are unnamed because nothing here depends on them; they are taken to
// fit the DecoderFactory signature.
std::unique_ptr<MethodDecoder> StoredDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                     std::uint16_t, DecoderBuffers& buffers) {
    return std::make_unique<StoredDecoder>(engine, buffers);
}

std::uint64_t StoredDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // Stored data has no end mark of its own, so inputSize must be set before process() is called.
    return decompressor().process(input, output, inputSize.read());
}

DeflateDecoder::DeflateDecoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<InflateDecompressor>()) {}

// The lent decompressor is the same object for every decoder made from these buffers, so one entry
// must be finished before the next begins.
DeflateDecoder::DeflateDecoder(engine5::Engine& engine, DecoderBuffers& buffers)
    : MethodDecoder(engine, buffers.inflater(), buffers) {}

std::unique_ptr<MethodDecoder> DeflateDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                      std::uint16_t, DecoderBuffers& buffers) {
    return std::make_unique<DeflateDecoder>(engine, buffers);
}

std::uint64_t DeflateDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // Through the concrete (final) type, so the call is direct.
    return static_cast<InflateDecompressor&>(decompressor()).process(input, output);
}

// The variant is fixed when the decompressor is made, so runDecompressor() needs no Deflate64 case
// of its own.
Deflate64Decoder::Deflate64Decoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<InflateDecompressor>(InflateVariant::DEFLATE64)) {}

// The buffers are ignored, so this decoder does not depend on their lifetime.
std::unique_ptr<MethodDecoder> Deflate64Decoder::create(engine5::Engine& engine, std::uint16_t,
                                                        std::uint16_t, DecoderBuffers&) {
    return std::make_unique<Deflate64Decoder>(engine);
}

std::uint64_t Deflate64Decoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // The cast holds because the only constructor makes an InflateDecompressor.
    return static_cast<InflateDecompressor&>(decompressor()).process(input, output);
}

}  // namespace algorithm
