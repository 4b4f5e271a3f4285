#pragma once
// The output stream of an extracted file. Each write is one system write, so decoders put a
// BufferedOutput in front. It owns its file once create() succeeded: close() closes it, and
// releasing the object without close() closes it silently, failures ignored. It counts the
// position itself from the creation on, so that tell() asks the system nothing while every
// byte went through this object.

#include <cstdint>
#include <string>

#include "io/file.h"
#include "stream/output.h"

namespace stream {

class FileOutput final : public Output {
public:
    // Not open until create().
    FileOutput() = default;
    ~FileOutput() override;

    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override;
    std::uint64_t tell() override;
    // Grows the file from the current position with io::File's filler byte; never shrinks.
    void resize(std::uint64_t newSize) override;
    // Closes the file if this object opened it; failures propagate.
    void close() override;

    // Creates the file, replacing one of that name; throws io::OutputException on failure,
    // and then owns nothing.
    virtual void create(const std::string& path);
    // Creates the file only when nothing has its name yet (see io::File::createNew); throws
    // io::NameTakenException when something has, and then owns nothing, like create().
    void createNew(const std::string& path);
    // Writes the text's bytes without a terminator.
    virtual void writeString(const std::string& text);

    // The file itself, for setting its times and deleting it.
    io::File& file() { return file_; }

private:
    io::File file_;
    bool owns_ = false;
    // What this object wrote to the file it created; a failed write, a resize or a close
    // leaves the position to the system again.
    bool positionKnown_ = false;
    std::uint64_t position_ = 0;
};

}  // namespace stream
