#pragma once
// The decoding of one file entry, once the planner has decided everything about it: where
// its data lies, its sizes, method and CRC-32, its times and the file it goes to. A job owns
// all it works with: its own view of the archive (positioned reads, a buffer of its own), the
// decoder's buffers, the limit on its input, an encrypted entry's decrypting filter and the AES
// authentication code's check, the decoder, the output and the CRC-32 check. It
// shares only the archive file (read through readAt, never through its position) and the
// engine's notifications (progress from the decoder, partialOutputRemoval), so that jobs can
// run side by side.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "crypto/winzip_aes.h"
#include "crypto/zip_crypto.h"
#include "readers/zip_entry_fields.h"
#include "stream/positioned_input.h"
#include "stream/read_ahead_input.h"
#include "zip/extra_field.h"

namespace stream {
class FileOutput;
class Output;
class SeekableInput;
}  // namespace stream

namespace algorithm {
class DecoderBuffers;
}  // namespace algorithm

namespace engine5 {

class Engine;

// What the planner decided of one file entry.
struct ZipEntryWork {
    // The file position of the entry's first byte of data (of an encrypted entry: past the
    // salt and verifier, or the 12-byte header, which the planner checked the password with).
    std::uint64_t dataPosition = 0;
    // Of an encrypted entry, the compressed size counts the encrypted data alone.
    zipfields::LocalSizes sizes{};
    // The local header's: the local header decides. Of a WinZip AES entry, the method of its
    // extra block.
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    // The progress position at the entry's first byte.
    std::uint64_t progressStart = 0;
    // What the file gets once it is written.
    format::zip::ExactTimes times;
    // In a test pass, where the data goes instead of a file; it stays its owner's.
    stream::Output* testOutput = nullptr;
    // A WinZip AES entry's keys (its authentication code follows the data), or a ZipCrypto
    // entry's decipher as it stands after the header; neither for a plain entry.
    std::optional<crypto::WinZipAesKeys> aesKeys;
    // AE-2 sets the CRC-32 to 0: its authentication code is the only check.
    bool checksCrc = true;
    std::optional<crypto::ZipCryptoDecipher> zipCrypto;
    // When the file is a temporary one beside an existing file: its name, and the existing
    // file's, which it replaces once it is complete.
    std::string replacement;
    std::string replaced;
};

class ZipEntryJob {
public:
    // Extracts into file, created and open, which the job owns from now on (none in a test
    // pass). The job takes the decoders' buffers from `buffers` and puts them back there when
    // it ends, for the next job.
    ZipEntryJob(Engine& engine, stream::SeekableInput& archive, const ZipEntryWork& work,
                std::unique_ptr<stream::FileOutput> file,
                std::unique_ptr<algorithm::DecoderBuffers>& buffers);
    ~ZipEntryJob();
    ZipEntryJob(const ZipEntryJob&) = delete;
    ZipEntryJob& operator=(const ZipEntryJob&) = delete;

    // Decodes the entry and compares its CRC-32; a file then gets its times and is closed (and
    // a replacement takes the existing file's name; when it cannot, it is deleted and the
    // failure, naming the file, propagates). A
    // failure of the decoding removes the file (unless a handler of partialOutputRemoval
    // objects) and propagates; a failure to time or close it propagates and leaves it.
    void run();
    // Takes the first bytes of the entry's data, read by the planner already, into the job's
    // own buffer: they are not read again.
    void preload(const std::uint8_t* bytes, std::uint32_t count) { data_.preload(bytes, count); }
    // The progress position after the entry's last byte; valid after run().
    std::uint64_t progressEnd() const { return progressEnd_; }

private:
    void decodeAndCheck(stream::Output& output);
    // Closes and, unless a handler objects, deletes the file whose decoding failed.
    void removePartialOutput();

    Engine& engine_;
    const ZipEntryWork work_;
    // The job's own view of the entry's data, which reads nothing beyond it, and its buffer.
    stream::PositionedInput view_;
    stream::ReadAheadInput data_;
    std::unique_ptr<stream::FileOutput> file_;
    // Where the buffers go back to.
    std::unique_ptr<algorithm::DecoderBuffers>& home_;
    std::unique_ptr<algorithm::DecoderBuffers> buffers_;
    std::uint64_t progressEnd_ = 0;
};

}  // namespace engine5
