// One file entry decoded, checked and written.

#include "readers/zip_entry_job.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "codecs/decoder_buffers.h"
#include "stream/limited_input.h"
#include "codecs/method_decoder.h"
#include "codecs/method_table.h"
#include "crypto/decrypting_input.h"
#include "engine/engine.h"
#include "engine/format_reader.h"
#include "errors/corvalt5_exception.h"
#include "io/file_name_calls.h"
#include "platform/win32.h"
#include "readers/declared_size_output.h"
#include "readers/refused_method.h"
#include "stream/file_output.h"
#include "stream/positioned_input.h"

namespace engine5 {

namespace {

// Followed by the method's number and name: "... method 10 (PKWARE DCL Implode)".
const char* const REFUSED_METHOD =
    "zip reader encountered a file with an unsupported compression method ";
const char* const CRC_MISMATCH = "CRC mismatch in zip reader; data is invalid";
const char* const CODE_MISMATCH = "authentication code mismatch in zip reader; data is invalid";

// The most of its data a job reads ahead at once: neighbouring reads of a decoder cost one
// system read.
constexpr std::uint32_t DATA_READ_AHEAD = 65536;

// The method table's row for the entry's method; a method without a decoder is refused here.
const algorithm::Method& methodOf(std::uint16_t number) {
    const algorithm::Method* method = algorithm::decodableMethod(number);
    if (method == nullptr)
        generic::raise<corvalt5::exception::UnsupportedMethod>(REFUSED_METHOD +
                                                               methodNumberAndName(number));
    return *method;
}

// The entry's bytes from its data on: the data, and a WinZip AES entry's authentication code.
std::uint64_t dataSpan(const ZipEntryWork& work) {
    const std::uint64_t trailer = work.aesKeys ? crypto::WINZIP_AES_CODE_SIZE : 0;
    return work.sizes.compressed > ~std::uint64_t{0} - trailer ? ~std::uint64_t{0}
                                                               : work.sizes.compressed + trailer;
}

// The end of an entry's data; beyond 2^64 it is the end of every file.
std::uint64_t dataEnd(const ZipEntryWork& work) {
    return dataSpan(work) > ~std::uint64_t{0} - work.dataPosition
               ? stream::PositionedInput::NO_END
               : work.dataPosition + dataSpan(work);
}

// At most the entry's own bytes (so that a preload takes no others), at least one: a buffer
// has a size.
std::uint32_t readAheadOf(const ZipEntryWork& work) {
    return static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(dataSpan(work), DATA_READ_AHEAD)));
}

}  // namespace

ZipEntryJob::ZipEntryJob(Engine& engine, stream::SeekableInput& archive, const ZipEntryWork& work,
                         std::unique_ptr<stream::FileOutput> file,
                         std::unique_ptr<algorithm::DecoderBuffers>& buffers)
    : engine_(engine),
      work_(work),
      view_(archive, work.dataPosition, dataEnd(work)),
      data_(view_, readAheadOf(work)),
      file_(std::move(file)),
      home_(buffers),
      buffers_(std::move(buffers)) {}

ZipEntryJob::~ZipEntryJob() {
    home_ = std::move(buffers_);
}

void ZipEntryJob::run() {
    if (work_.testOutput != nullptr) {
        decodeAndCheck(*work_.testOutput);
        return;
    }
    try {
        decodeAndCheck(*file_);
    } catch (...) {
        removePartialOutput();
        throw;
    }
    // The times are set through the open handle: the file is not shared while it is open. A
    // time that does not convert says nothing about the data, so extraction goes on.
    zipfields::applyTimes(file_->file(), work_.times);
    file_->close();
    if (work_.replaced.empty()) return;
    // Only a complete file replaces the old one, in one rename: never half of either under
    // the name.
    if (!io::filenamecalls::replaceFile(work_.replacement, work_.replaced)) {
        const DWORD error = GetLastError();
        io::filenamecalls::deleteFile(work_.replacement);
        generic::raise<corvalt5::exception::Output>(CANNOT_REPLACE_FILE + work_.replaced, error);
    }
}

void ZipEntryJob::removePartialOutput() {
    // The failure that brought us here is the one to report; a second one while cleaning up
    // would only hide it.
    try {
        file_->close();
    } catch (const generic::exception&) {
    }
    if (!engine_.partialOutputRemoval.raise()) return;
    try {
        file_->file().unlink();
    } catch (const generic::exception&) {
    }
}

void ZipEntryJob::decodeAndCheck(stream::Output& output) {
    const zipfields::LocalSizes& sizes = work_.sizes;
    const algorithm::Method& method = methodOf(work_.method);
    // The decoder borrows the job's buffers; stored and Deflate entries their decompressors
    // as well.
    std::unique_ptr<algorithm::MethodDecoder> decoder =
        method.createDecoder(engine_, method.number, work_.flags, *buffers_);
    decoder->progressPosition.set(work_.progressStart);
    // Where the method itself stops: one bounded by its input decodes the compressed size,
    // the others make the uncompressed size (Deflate ends at its last block). Whatever the
    // method, its input is cut at the compressed size and its output at the declared size.
    if (method.boundedByInput) {
        decoder->inputSize.set(sizes.compressed);
    } else {
        decoder->outputSize.set(sizes.uncompressed);
    }
    // No decoder reads past the entry's compressed data, nor writes past its size.
    stream::LimitedInput entryData(data_, sizes.compressed);
    DeclaredSizeOutput bounded(output, sizes.declared);
    // An encrypted entry's decoder reads through the decrypting filter.
    std::optional<crypto::WinZipAesInput> aes;
    std::optional<crypto::ZipCryptoInput> zipCrypto;
    stream::Input* source = &entryData;
    if (work_.aesKeys) source = &aes.emplace(entryData, *work_.aesKeys);
    if (work_.zipCrypto) source = &zipCrypto.emplace(entryData, *work_.zipCrypto);
    decoder->process(*source, bounded);
    progressEnd_ = decoder->progressPosition.read();
    // The code covers all the encrypted data, whatever the decoder needed of it; a file
    // whose code does not match is not kept.
    if (aes && !aes->authenticates(data_))
        generic::raise<corvalt5::exception::BadData>(CODE_MISMATCH);
    if (work_.checksCrc && decoder->crc.read() != work_.crc32)
        generic::raise<corvalt5::exception::BadData>(CRC_MISMATCH);
}

}  // namespace engine5
