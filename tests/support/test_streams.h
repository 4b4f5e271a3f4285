#pragma once
// Test-only streams that record what the stream under test asks of them: the request size
// of every block read, every block write as it arrived, flushes and closes, and failures
// switched on for one call. The output that keeps nothing is the product's
// (stream/discarding_output.h).

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "stream/output.h"
#include "stream/seekable_input.h"

namespace stream::fakes {

// Thrown by the doubles when a failure was switched on; not a member of the family, so a
// test sees that it passed through unchanged.
struct InjectedFailure : std::runtime_error {
    InjectedFailure() : std::runtime_error("injected failure") {}
};

// Delivers the given bytes; each block read delivers at most maxPerRead bytes when that is
// not 0. Block requests are logged in requests.
class ScriptedInput final : public SeekableInput {
public:
    explicit ScriptedInput(std::string data, std::uint32_t maxPerRead = 0)
        : data_(std::move(data)), maxPerRead_(maxPerRead) {}

    std::uint32_t read(void* buffer, std::uint32_t count) override {
        requests.push_back(count);
        if (failNextBlockRead) {
            failNextBlockRead = false;
            throw InjectedFailure();
        }
        std::uint64_t left = position_ < data_.size() ? data_.size() - position_ : 0;
        std::uint64_t taken = count;
        if (maxPerRead_ != 0 && taken > maxPerRead_) taken = maxPerRead_;
        if (taken > left) taken = left;
        if (taken > 0) std::memcpy(buffer, data_.data() + position_, taken);
        position_ += taken;
        return static_cast<std::uint32_t>(taken);
    }
    int read() override {
        ++byteReads;
        if (position_ >= data_.size()) return END_OF_STREAM;
        return static_cast<std::uint8_t>(data_[position_++]);
    }
    std::uint64_t tell() override { return position_; }
    std::uint64_t size() override { return data_.size(); }
    void close() override { ++closes; }
    void seek(std::uint64_t position) override {
        seeks.push_back(position);
        position_ = position;
    }

    std::vector<std::uint32_t> requests;
    std::vector<std::uint64_t> seeks;
    int byteReads = 0;
    int closes = 0;
    bool failNextBlockRead = false;

private:
    std::string data_;
    std::uint32_t maxPerRead_;
    std::uint64_t position_ = 0;
};

// Collects what is written: bytes has everything in order, writes each block write as it
// came (one-byte writes are not listed there).
class RecordingOutput final : public Output {
public:
    explicit RecordingOutput(std::uint64_t startPosition = 0) : start_(startPosition) {}

    void write(const void* buffer, std::uint32_t count) override {
        if (failNextWrite) {
            failNextWrite = false;
            throw InjectedFailure();
        }
        std::string block(static_cast<const char*>(buffer), count);
        writes.push_back(block);
        bytes += block;
    }
    void write(std::uint8_t byte) override {
        if (failNextWrite) {
            failNextWrite = false;
            throw InjectedFailure();
        }
        bytes.push_back(static_cast<char>(byte));
    }
    std::uint64_t tell() override { return start_ + bytes.size(); }
    void flush() override { ++flushes; }
    void close() override { ++closes; }

    // The size of every block write, in order.
    std::vector<std::uint32_t> blockSizes() const {
        std::vector<std::uint32_t> sizes;
        for (const std::string& block : writes)
            sizes.push_back(static_cast<std::uint32_t>(block.size()));
        return sizes;
    }

    std::string bytes;
    std::vector<std::string> writes;
    int flushes = 0;
    int closes = 0;
    bool failNextWrite = false;

private:
    std::uint64_t start_;
};

// The bytes 1, 2, ..., count as a string.
inline std::string countingBytes(unsigned count) {
    std::string bytes;
    for (unsigned i = 1; i <= count; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

}  // namespace stream::fakes
