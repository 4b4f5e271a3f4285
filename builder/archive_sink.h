#pragma once
// Where mksfx writes an archive: an output whose written bytes can be replaced and whose end
// can be moved back, because a local header's CRC and sizes are known only after its data and
// a deflated entry may be stored after all. One sink keeps the archive in a string (tests,
// small archives in memory); the other streams into the temporary output file and keeps the
// PE checksum of everything in it, so no whole output is ever held in memory.

#include <cstdint>
#include <optional>
#include <string>

#include "builder/block_input.h"
#include "builder/output_checks.h"
#include "builder/pe_image.h"
#include "stream/output.h"

namespace builder {

class ArchiveSink : public stream::Output {
public:
    // A point in the output to come back to.
    struct Mark {
        std::uint64_t position;
        std::uint64_t checksumTotal;
    };

    using stream::Output::write;

    // Replaces bytes already written; they must lie before tell().
    virtual void overwrite(std::uint64_t position, const std::string& bytes) = 0;
    // Reads back up to count written bytes from position; answers how many.
    virtual std::uint32_t readBack(std::uint64_t position, void* buffer, std::uint32_t count) = 0;
    virtual Mark mark() = 0;
    // Moves the end back to the mark: what was written after it is dropped and written anew.
    virtual void rewind(const Mark& mark) = 0;
};

// The archive in a string, whose first byte stands at `origin` in the file it will become.
class StringSink final : public ArchiveSink {
public:
    explicit StringSink(std::string& bytes, std::uint64_t origin = 0)
        : bytes_(bytes), origin_(origin) {}

    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override { bytes_.push_back(static_cast<char>(byte)); }
    std::uint64_t tell() override { return origin_ + bytes_.size(); }
    void overwrite(std::uint64_t position, const std::string& bytes) override;
    std::uint32_t readBack(std::uint64_t position, void* buffer, std::uint32_t count) override;
    Mark mark() override { return {tell(), 0}; }
    void rewind(const Mark& mark) override;

private:
    std::string& bytes_;
    std::uint64_t origin_;
};

// The temporary output file, written through a buffer of BUFFER_SIZE bytes.
class FileSink final : public ArchiveSink {
public:
    static constexpr size_t BUFFER_SIZE = 1 << 20;

    explicit FileSink(TemporaryOutput& file);

    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override;
    std::uint64_t tell() override { return position_; }
    void flush() override;
    void overwrite(std::uint64_t position, const std::string& bytes) override;
    std::uint32_t readBack(std::uint64_t position, void* buffer, std::uint32_t count) override;
    Mark mark() override { return {position_, checksum_.total()}; }
    void rewind(const Mark& mark) override;

    // Writes the PE checksum of the whole file at checksumField, when there is one (it must
    // have been written as zeros), closes the file and drops whatever a rewind left beyond
    // the end.
    void finish(std::optional<std::uint64_t> checksumField);

private:
    TemporaryOutput& file_;
    std::string buffer_;              // the bytes from position_ - buffer_.size() on
    std::uint64_t position_ = 0;      // the end of what was written
    std::uint64_t end_ = 0;           // the furthest end there ever was
    std::uint64_t filePosition_ = 0;  // where the file's own position stands
    PeChecksum checksum_;
};

// Reads back what a sink holds.
class SinkInput final : public BlockInput {
public:
    explicit SinkInput(ArchiveSink& sink);

protected:
    std::uint32_t fetch(std::uint64_t position, void* buffer, std::uint32_t count) override {
        return sink_.readBack(position, buffer, count);
    }

private:
    ArchiveSink& sink_;
};

}  // namespace builder
