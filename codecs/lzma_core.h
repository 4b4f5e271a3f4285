#pragma once
// The LZMA decoder that the LZMA and xz methods share: the LZMA SDK's reference decoder
// (LzmaDec.c of Debian's lzma-dev, public domain) behind a small class that owns its
// probabilities and its dictionary, which is also the output window. Each decode() call makes
// a contiguous run of output inside the dictionary, which the caller writes on.
//
// Memory is bounded where it is allocated: a stream may state a dictionary of up to
// DICTIONARY_LIMIT bytes (256 MiB), and is refused above it, so a crafted header cannot make
// the 32-bit stub reserve more. The buffer is never larger than the output the caller expects
// (when it knows it), and the decoder is told the buffer's size as the dictionary's, so a
// distance beyond it is a data error, never a read outside the buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace algorithm {

class LzmaCore {
public:
    // The largest dictionary a stream may state: 7-Zip's and xz's strongest presets use 64 MiB,
    // and four times that still leaves the 2 GiB of a 32-bit process room for the rest.
    static constexpr std::uint32_t DICTIONARY_LIMIT = 256u << 20;
    static constexpr const char* DICTIONARY_TOO_LARGE =
        "LZMA dictionary larger than 256 MiB refused by lzma decoder";
    static constexpr const char* NO_MEMORY = "not enough memory for the LZMA dictionary";
    static constexpr const char* BAD_DATA = "invalid LZMA data in lzma decoder";
    // One properties byte is lc + 9 * (lp + 5 * pb) with lc < 9, lp < 5, pb < 5.
    static constexpr std::uint8_t PROPERTIES_END = 9 * 5 * 5;

    enum class Status {
        // More input is needed to go on.
        NEEDS_INPUT,
        // The run asked for is made, and the coder could go on.
        NOT_FINISHED,
        // The run asked for is made and the range coder stands at a clean end.
        CLEAN_END,
        // The end-of-stream marker was read.
        MARK,
    };
    struct Step {
        std::size_t consumed;
        std::size_t produced;
        Status status;
    };

    LzmaCore();
    ~LzmaCore();
    LzmaCore(const LzmaCore&) = delete;
    LzmaCore& operator=(const LzmaCore&) = delete;

    // Prepares a stream of properties byte `properties` (lc, lp, pb), whose dictionary is
    // `dictionary` bytes and whose output is at most `most` bytes (UNKNOWN_SIZE when nobody
    // knows); the dictionary is then reset. Throws for a properties byte of PROPERTIES_END or
    // more and for a dictionary above the limit (with unsupportedDictionary's message).
    void prepare(std::uint8_t properties, std::uint32_t dictionary, std::uint64_t most);
    // New lc, lp and pb for the coming data, keeping the dictionary (LZMA2: lc + lp <= 4,
    // which the caller checks and prepare() allocated for).
    void setProperties(std::uint8_t properties);
    // Empties the dictionary and resets the coder's state.
    void resetDictionary();
    // Resets the coder's state (probabilities, repeated distances), keeping the dictionary.
    void resetState();
    // Starts a new range coder (an LZMA2 chunk), keeping state and dictionary.
    void restartCoder();

    // Decodes from input[0, size) at most `most` bytes (fewer when the dictionary's end comes
    // first). With atEnd the run asked for must end the stream (its marker is then looked
    // for). The bytes made stand at output(); throws BadData for invalid data.
    Step decode(const std::uint8_t* input, std::size_t size, std::uint64_t most, bool atEnd);
    // Copies size bytes of an uncompressed LZMA2 chunk into the dictionary (at most up to its
    // end: the number copied is returned; they stand at output()).
    std::size_t append(const std::uint8_t* input, std::size_t size);
    // The run the last decode() or append() made.
    const std::uint8_t* output() const { return runStart_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<std::uint8_t[]> dictionary_;
    std::size_t bufferSize_ = 0;
    const std::uint8_t* runStart_ = nullptr;
};

}  // namespace algorithm
