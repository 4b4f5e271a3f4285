// The xz container and LZMA2's chunks.
//
// LZMA2 is a run of chunks, each opened by a control byte:
//   0x00        end of the data
//   0x01        uncompressed chunk, dictionary reset; 0x02 without reset; then the size - 1
//               (2 bytes, big-endian) and the bytes
//   0x80-0xFF   LZMA chunk: bits 0-4 are bits 16-20 of the uncompressed size - 1, then its
//               low 16 bits and the compressed size - 1 (2 bytes each, big-endian); bits 5-6
//               say what is reset first: 0 nothing, 1 the state, 2 the state with new
//               properties (a byte after the sizes), 3 that and the dictionary
//   others      invalid
// The first chunk resets the dictionary; after a dictionary reset the first LZMA chunk brings
// properties. Each LZMA chunk starts a new range coder, which must end cleanly exactly at the
// chunk's compressed size.
#include "codecs/xz_decompressor.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codecs/chunk_input.h"
#include "codecs/crc32.h"
#include "codecs/crc64.h"
#include "codecs/sha256.h"
#include "errors/corvalt5_exception.h"
#include "stream/stream.h"

namespace algorithm {

namespace {

// Decodes xz data chunk by chunk and checks it on the way. XzReader holds the control flow: run()
// reads streams until the input ends, readStream() works through header, blocks, index and footer,
// and readBlock() parses a block header, prepares the shared LzmaCore and hands over to
// readLzma2(). Decoded bytes leave through emit(), which writes them, feeds the block's check and
// counts them. Each block yields a Record that readIndex() later compares with the index, so the
// parts must be read in stored order. Damage raises BadData, unsupported features
// UnsupportedMethod.
constexpr std::uint8_t HEADER_MAGIC[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::uint8_t FOOTER_MAGIC[2] = {'Y', 'Z'};
constexpr std::size_t STREAM_HEADER_SIZE = 12;
constexpr std::size_t STREAM_FOOTER_SIZE = 12;
constexpr std::uint64_t LZMA2_FILTER = 0x21;
// The largest LZMA2 properties byte: 40 stands for a dictionary of 4 GiB - 1.
constexpr std::uint8_t LZMA2_LARGEST_DICTIONARY = 40;
// A variable-length integer has at most 9 bytes of 7 bits (values below 2^63).
constexpr int VLI_BYTES = 9;

// The type is the low half of the second stream flags byte. readStream() refuses a nonzero high
// half first, so a value from 0 to 15 reaches checkSize(), which refuses those not listed here.
enum CheckType : std::uint8_t {
    CHECK_NONE = 0,
    CHECK_CRC32 = 1,
    CHECK_CRC64 = 4,
    CHECK_SHA256 = 10
};

[[noreturn]] void fail(const char* message) {
    generic::raise<corvalt5::exception::BadData>(message);
}

// The last byte is widened before its shift: as a plain int, a value of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t le32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The register starts with all ones and is inverted at the end, the usual CRC-32 convention;
// BlockCheck does the same for its running value.
std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t count) {
    Crc32 crc(0xFFFFFFFF);
    crc.update(bytes, static_cast<std::uint32_t>(count));
    return ~crc.value.read();
}

// The names of the filters xz defines besides LZMA2, for the refusal's message.
const char* filterName(std::uint64_t id) {
    // The ids are those of the xz format. A null result lets refuseFilter() word its message
    // without a name.
    switch (id) {
        case 0x03: return "delta";
        case 0x04: return "BCJ x86";
        case 0x05: return "BCJ PowerPC";
        case 0x06: return "BCJ IA-64";
        case 0x07: return "BCJ ARM";
        case 0x08: return "BCJ ARM-Thumb";
        case 0x09: return "BCJ SPARC";
        case 0x0A: return "BCJ ARM64";
        case 0x0B: return "BCJ RISC-V";
        default: return nullptr;
    }
}

[[noreturn]] void refuseFilter(std::uint64_t id) {
    const char* name = filterName(id);
    generic::raise<corvalt5::exception::UnsupportedMethod>(
        std::string("xz filter ") + (name != nullptr ? name : "of an unknown kind") +
        " is not supported by xz decoder");
}

// A variable-length integer of bytes[at, end): 7 bits a byte, lowest first, the top bit set on
// every byte but the last, which is not zero unless it is the only one.
std::optional<std::uint64_t> vli(const std::uint8_t* bytes, std::size_t& at, std::size_t end) {
    // Example: the bytes 0x85 0x01 give 5 + (1 << 7) = 133. at moves past the bytes read, also
    // when the result is empty.
    std::uint64_t value = 0;
    for (int i = 0; i < VLI_BYTES && at < end; ++i) {
        const std::uint8_t byte = bytes[at++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            // A zero last byte after others would be a longer spelling of the same value, so it is
            // refused.
            if (byte == 0 && i != 0) return std::nullopt;
            return value;
        }
    }
    // Reached when the bytes run out at end or the ninth byte still has its top bit set.
    return std::nullopt;
}

// Besides giving the length of the stored check, this is the gate for check types: it raises for
// an unlisted one before a block is decoded.
std::size_t checkSize(std::uint8_t type) {
    switch (type) {
        case CHECK_NONE: return 0;
        case CHECK_CRC32: return 4;
        case CHECK_CRC64: return 8;
        case CHECK_SHA256: return Sha256::DIGEST_SIZE;
        default:
            generic::raise<corvalt5::exception::UnsupportedMethod>(
                XzDecompressor::UNSUPPORTED_CHECK);
    }
}

// The check of one block's output.
class BlockCheck {
public:
    // The SHA-256 state exists only for its own type, so sha256_ may be dereferenced only in the
    // CHECK_SHA256 cases below.
    explicit BlockCheck(std::uint8_t type) : type_(type) {
        if (type_ == CHECK_SHA256) sha256_.emplace();
    }
    void update(const std::uint8_t* bytes, std::size_t count) {
        switch (type_) {
            case CHECK_CRC32: crc32_.update(bytes, static_cast<std::uint32_t>(count)); break;
            case CHECK_CRC64: crc64_.update(bytes, count); break;
            case CHECK_SHA256: sha256_->update(bytes, count); break;
            default: break;
        }
    }
    // Whether the stored check (checkSize bytes) matches.
    bool matches(const std::uint8_t* stored) {
        // Call this once, after the last update(): the SHA-256 case finishes the digest. CRC-32
        // and CRC-64 are stored with the lowest byte first, the digest as plain bytes.
        switch (type_) {
            case CHECK_CRC32: return le32(stored) == ~crc32_.value.read();
            case CHECK_CRC64: {
                const std::uint64_t value = crc64_.value();
                for (int i = 0; i < 8; ++i)
                    if (stored[i] != static_cast<std::uint8_t>(value >> (8 * i))) return false;
                return true;
            }
            case CHECK_SHA256: {
                std::uint8_t digest[Sha256::DIGEST_SIZE];
                sha256_->finish(digest);
                return std::memcmp(digest, stored, sizeof digest) == 0;
            }
            // Only CHECK_NONE gets here, as checkSize() has raised for other types; there is
            // nothing stored to compare.
            default: return true;
        }
    }

private:
    std::uint8_t type_;
    Crc32 crc32_{0xFFFFFFFF};
    Crc64 crc64_;
    std::optional<Sha256> sha256_;
};

// The sizes of a block as found by decoding it. unpadded counts header, compressed data and check
// but not the padding, since that is how the index states it.
struct Record {
    std::uint64_t unpadded;
    std::uint64_t uncompressed;
};

// One run over the input. The reader keeps references to the source, the output and the core,
// which must outlive it, and is used for a single run().
class XzReader {
public:
    XzReader(ChunkInput& source, stream::Output& output, LzmaCore& core, std::uint64_t size)
        : source_(source), output_(output), core_(core), size_(size) {}

    std::uint64_t run() {
        // The first stream is required, so empty input fails as truncated; further streams are
        // optional.
        readStream();
        for (;;) {
            // Stream padding: zeros, four at a time, then the input's end or another stream.
            if (!source_.fill()) break;
            // A nonzero byte can only open another stream, and readStream() then checks its magic.
            // The byte is not consumed here.
            if (source_.data()[0] != 0) {
                readStream();
                continue;
            }
            // Padding comes in groups of four, so one to three zeros at the end of the input are
            // an error, as is a group with a nonzero byte in it.
            if (!source_.need(4) || le32(source_.data()) != 0) fail(BAD_PADDING_TEXT);
            source_.consume(4);
        }
        output_.flush();
        return total_;
    }

private:
    static constexpr const char* BAD_PADDING_TEXT = XzDecompressor::BAD_PADDING;

    // Makes count bytes available and returns a pointer to them without consuming them. Each
    // caller consumes them itself once it no longer needs the pointer.
    const std::uint8_t* need(std::size_t count) {
        if (!source_.need(count)) fail(XzDecompressor::TRUNCATED);
        return source_.data();
    }

    void readStream() {
        const std::uint8_t* header = need(STREAM_HEADER_SIZE);
        if (std::memcmp(header, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0)
            fail(XzDecompressor::BAD_HEADER);
        // The CRC is checked before the flags are judged, so damaged flags are reported as a
        // mismatch and not as an unsupported feature.
        if (crc32Of(header + 6, 2) != le32(header + 8)) fail(XzDecompressor::BAD_HEADER_CRC);
        if (header[6] != 0 || (header[7] & 0xF0) != 0)
            generic::raise<corvalt5::exception::UnsupportedMethod>(
                XzDecompressor::UNSUPPORTED_FLAGS);
        // Copied because the footer has to repeat these two bytes, and by then the header has long
        // been consumed.
        const std::uint8_t flags[2] = {header[6], header[7]};
        const std::uint8_t check = header[7];
        const std::size_t checkBytes = checkSize(check);
        source_.consume(STREAM_HEADER_SIZE);

        // A block starts with its size byte, which is never zero; a zero is the index indicator.
        // It is only looked at here, so that readBlock() or readIndex() can read it again.
        std::vector<Record> records;
        while (need(1)[0] != 0) records.push_back(readBlock(check, checkBytes));
        const std::uint64_t indexSize = readIndex(records);

        const std::uint8_t* footer = need(STREAM_FOOTER_SIZE);
        if (crc32Of(footer + 4, 6) != le32(footer)) fail(XzDecompressor::BAD_HEADER_CRC);
        // The footer stores the index size in units of four bytes, less one: an index of 8 bytes
        // is stored as 1. The sum is made in 64 bits, so the largest stored value does not wrap.
        if ((static_cast<std::uint64_t>(le32(footer + 4)) + 1) * 4 != indexSize ||
            std::memcmp(footer + 8, flags, 2) != 0 ||
            std::memcmp(footer + 10, FOOTER_MAGIC, 2) != 0)
            fail(XzDecompressor::BAD_FOOTER);
        source_.consume(STREAM_FOOTER_SIZE);
    }

    Record readBlock(std::uint8_t checkType, std::size_t checkBytes) {
        // Example: a size byte of 2 means (2 + 1) * 4 = 12 bytes, with the CRC-32 in the last four
        // and end at 8. The byte is not zero here, so the header has at least 8 bytes and
        // header[1] exists.
        const std::size_t headerSize = (static_cast<std::size_t>(need(1)[0]) + 1) * 4;
        const std::uint8_t* header = need(headerSize);
        const std::size_t end = headerSize - 4;
        if (crc32Of(header, end) != le32(header + end)) fail(XzDecompressor::BAD_HEADER_CRC);
        const std::uint8_t flags = header[1];
        if ((flags & 0x3C) != 0)
            generic::raise<corvalt5::exception::UnsupportedMethod>(
                XzDecompressor::UNSUPPORTED_FLAGS);
        // at walks over the optional sizes and the filter list and never passes end, so end - at
        // below cannot wrap.
        std::size_t at = 2;
        std::optional<std::uint64_t> compressedSize, uncompressedSize;
        if (flags & 0x40) {
            compressedSize = vli(header, at, end);
            // A stated compressed size of 0 is refused, because even empty LZMA2 data has its end
            // byte. An uncompressed size of 0 is allowed.
            if (!compressedSize || *compressedSize == 0) fail(XzDecompressor::BAD_BLOCK_HEADER);
        }
        if (flags & 0x80) {
            uncompressedSize = vli(header, at, end);
            if (!uncompressedSize) fail(XzDecompressor::BAD_BLOCK_HEADER);
        }
        const int filters = (flags & 3) + 1;
        std::uint8_t dictionaryByte = 0;
        for (int i = 0; i < filters; ++i) {
            const std::optional<std::uint64_t> id = vli(header, at, end);
            const std::optional<std::uint64_t> propertiesSize = vli(header, at, end);
            if (!id || !propertiesSize || *propertiesSize > end - at)
                fail(XzDecompressor::BAD_BLOCK_HEADER);
            // LZMA2 is the last filter and the only one decoded.
            if (*id != LZMA2_FILTER || i != filters - 1) refuseFilter(*id);
            // The size was compared with end - at above, so with a size of 1 header[at] is still
            // in front of the CRC.
            if (*propertiesSize != 1 || header[at] > LZMA2_LARGEST_DICTIONARY)
                fail(XzDecompressor::BAD_BLOCK_HEADER);
            dictionaryByte = header[at];
            at += 1;
        }
        // What is left of the header up to its CRC must be zero.
        for (; at < end; ++at)
            if (header[at] != 0) fail(XzDecompressor::BAD_BLOCK_HEADER);
        source_.consume(headerSize);

        // Dictionary size 2^(n/2 + 12) or 3 * 2^(n/2 + 11); 40 is 4 GiB - 1, above any limit.
        const std::uint32_t dictionary = dictionaryByte == LZMA2_LARGEST_DICTIONARY
                                             ? 0xFFFFFFFFu
                                             : (2u | (dictionaryByte & 1u))
                                                   << (dictionaryByte / 2 + 11);
        // What the block may make: its own size when stated, else what is left of the entry.
        std::uint64_t most = stream::UNKNOWN_SIZE;
        if (uncompressedSize) {
            // The stated size is only a bound for the core at this point; whether it is true is
            // checked after decoding.
            most = *uncompressedSize;
        } else if (size_ != stream::UNKNOWN_SIZE) {
            // total_ counts the output of earlier blocks and streams too. Once it has reached the
            // entry's size nothing is left, and the test keeps the subtraction from wrapping.
            most = size_ > total_ ? size_ - total_ : 0;
        }
        // lc = 0: the first chunk brings the real properties; probabilities for lc + lp = 4.
        core_.prepare(0, dictionary, most);

        BlockCheck check(checkType);
        // The compressed size is measured as the distance the source moves, so readLzma2() must
        // consume exactly the bytes of its chunks, the end byte included.
        const std::uint64_t start = source_.consumed();
        const std::uint64_t made = readLzma2(check);
        const std::uint64_t compressed = source_.consumed() - start;
        if ((compressedSize && *compressedSize != compressed) ||
            (uncompressedSize && *uncompressedSize != made))
            fail(XzDecompressor::BAD_SIZES);
        // Fills the compressed data up to a multiple of four: 10 bytes need (4 - 2) % 4 = 2, while
        // 8 bytes need (4 - 0) % 4 = 0.
        const std::size_t padding = static_cast<std::size_t>((4 - compressed % 4) % 4);
        const std::uint8_t* tail = need(padding + checkBytes);
        for (std::size_t i = 0; i < padding; ++i)
            if (tail[i] != 0) fail(XzDecompressor::BAD_PADDING);
        if (!check.matches(tail + padding)) fail(XzDecompressor::BAD_CHECK);
        source_.consume(padding + checkBytes);
        return {headerSize + compressed + checkBytes, made};
    }

    // Writes a run of the block's output on.
    void emit(const std::uint8_t* bytes, std::size_t count, BlockCheck& check) {
        // The one way out for decoded bytes. Output, check and total_ are kept in step here, so a
        // caller must not write to output_ on its own.
        output_.write(bytes, static_cast<std::uint32_t>(count));
        check.update(bytes, count);
        total_ += count;
    }

    std::uint64_t readLzma2(BlockCheck& check) {
        // Both flags start set for each block, so a block cannot build on the dictionary or the
        // properties of the one before it.
        bool needDictionaryReset = true;
        bool needProperties = true;
        std::uint64_t made = 0;
        for (;;) {
            const std::uint8_t control = need(1)[0];
            if (control == 0x00) {
                source_.consume(1);
                return made;
            }
            const bool dictionaryReset = control >= 0xE0 || control == 0x01;
            if (dictionaryReset) {
                // A dictionary reset asks for new properties as well, even when an uncompressed
                // chunk makes it; uncompressed chunks themselves need none.
                needProperties = true;
                needDictionaryReset = false;
            } else if (needDictionaryReset) {
                fail(XzDecompressor::BAD_LZMA2);
            }
            if (control >= 0x80) {
                const bool newProperties = control >= 0xC0;
                const std::size_t headerSize = newProperties ? 6 : 5;
                const std::uint8_t* header = need(headerSize);
                // Example: control 0xE1 with size bytes 0x00 0x0F gives (1 << 16 | 15) + 1 =
                // 65,552 bytes of output. The most a chunk can make is 2 MiB, from at most 64 KiB
                // of packed data.
                std::uint64_t left = ((control & 0x1Fu) << 16 | header[1] << 8 | header[2]) + 1u;
                std::size_t packed = (header[3] << 8 | header[4]) + 1u;
                if (newProperties) {
                    // The byte packs lc + 9 * (lp + 5 * pb). For 93 the remainder by 9 is 3 and 93
                    // / 9 % 5 is 0, so lc + lp is 3. The sum may be at most 4, which is what
                    // prepare() was asked to make room for.
                    const std::uint8_t properties = header[5];
                    if (properties >= LzmaCore::PROPERTIES_END ||
                        properties % 9 + properties / 9 % 5 > 4)
                        fail(XzDecompressor::BAD_LZMA2);
                    needProperties = false;
                    if (dictionaryReset) core_.resetDictionary();
                    core_.setProperties(properties);
                    core_.resetState();
                } else if (needProperties) {
                    fail(XzDecompressor::BAD_LZMA2);
                } else if (control >= 0xA0) {
                    core_.resetState();
                } else {
                    core_.restartCoder();
                }
                source_.consume(headerSize);
                // The whole packed chunk is made available at once and consumed only after
                // decoding, because data and from point at it meanwhile.
                const std::uint8_t* data = need(packed);
                LzmaCore::Status status = LzmaCore::Status::NOT_FINISHED;
                const std::uint8_t* from = data;
                // The core may stop before the chunk is done, so each step's output is emitted
                // before the next decode(). A step that neither takes nor makes a byte would
                // repeat forever and counts as damage, as does an end mark inside a chunk.
                while (left != 0) {
                    const LzmaCore::Step step = core_.decode(from, packed, left, false);
                    from += step.consumed;
                    packed -= step.consumed;
                    if (step.status == LzmaCore::Status::MARK ||
                        (step.produced == 0 && step.consumed == 0))
                        fail(XzDecompressor::BAD_LZMA2);
                    emit(core_.output(), step.produced, check);
                    left -= step.produced;
                    made += step.produced;
                    status = step.status;
                }
                // The output size was reached, but the chunk is good only if its packed bytes are
                // used up too and the range coder ended cleanly.
                if (packed != 0 || status != LzmaCore::Status::CLEAN_END)
                    fail(XzDecompressor::BAD_LZMA2);
                source_.consume(static_cast<std::size_t>(from - data));
            } else if (control <= 0x02) {
                const std::uint8_t* header = need(3);
                std::size_t left = (header[1] << 8 | header[2]) + 1u;
                source_.consume(3);
                if (dictionaryReset) core_.resetDictionary();
                const std::uint8_t* data = need(left);
                const std::size_t size = left;
                // append() may take fewer bytes than offered, so the rest is offered again. The
                // bytes go through the core because later matches may refer to them.
                while (left != 0) {
                    const std::size_t copied = core_.append(data + (size - left), left);
                    emit(core_.output(), copied, check);
                    left -= copied;
                }
                made += size;
                source_.consume(size);
            } else {
                fail(XzDecompressor::BAD_LZMA2);
            }
        }
    }

    // Reads the index (its indicator is next) and compares it with the blocks; returns its
    // size with padding and CRC-32.
    std::uint64_t readIndex(const std::vector<Record>& records) {
        // Taken before the indicator byte is consumed, as both the padding and the returned size
        // count from there.
        const std::uint64_t start = source_.consumed();
        Crc32 crc(0xFFFFFFFF);
        // The length of an integer is known only at its last byte, so it is collected byte by
        // byte. Each byte also goes into the CRC. After nine bytes the loop stops, and vli()
        // refuses the value if its top bit still asks for more.
        const auto nextVli = [&]() {
            std::uint8_t bytes[VLI_BYTES];
            std::size_t count = 0;
            for (;;) {
                const std::uint8_t byte = need(1)[0];
                source_.consume(1);
                crc.update(byte);
                bytes[count++] = byte;
                if ((byte & 0x80) == 0 || count == VLI_BYTES) break;
            }
            std::size_t at = 0;
            const std::optional<std::uint64_t> value = vli(bytes, at, count);
            if (!value) fail(XzDecompressor::BAD_INDEX);
            return *value;
        };
        crc.update(need(1)[0]);
        source_.consume(1);
        if (nextVli() != records.size()) fail(XzDecompressor::BAD_INDEX);
        // The records must match in block order. Within a record the unpadded size is read first,
        // which the left-to-right evaluation of || guarantees.
        for (const Record& record : records)
            if (nextVli() != record.unpadded || nextVli() != record.uncompressed)
                fail(XzDecompressor::BAD_INDEX);
        // At most three zeros bring the index to a multiple of four. They are part of the CRC,
        // whose own four bytes are not.
        while ((source_.consumed() - start) % 4 != 0) {
            const std::uint8_t byte = need(1)[0];
            if (byte != 0) fail(XzDecompressor::BAD_INDEX);
            crc.update(byte);
            source_.consume(1);
        }
        if (le32(need(4)) != ~crc.value.read()) fail(XzDecompressor::BAD_HEADER_CRC);
        source_.consume(4);
        return source_.consumed() - start;
    }

    ChunkInput& source_;
    stream::Output& output_;
    LzmaCore& core_;
    std::uint64_t size_;
    // Bytes written over all streams and blocks; this is the result of run().
    std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t XzDecompressor::process(stream::Input& input, stream::Output& output,
                                      std::uint64_t size) {
    // Source and reader live for one call. Only core_ stays with the decompressor, and readBlock()
    // prepares it anew for each block.
    ChunkInput source(input);
    return XzReader(source, output, core_, size).run();
}

}  // namespace algorithm
