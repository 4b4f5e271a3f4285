// See archive_sink.h. The file sink writes its buffer only when it is full or asked to, so a
// local header that is replaced soon after it was written is usually replaced in memory.
#include "builder/archive_sink.h"

#include <algorithm>
#include <cstring>

#include "builder/bytes.h"
#include "builder/sfx_builder.h"

namespace builder {

void StringSink::write(const void* buffer, std::uint32_t count) {
    if (count != 0) bytes_.append(static_cast<const char*>(buffer), count);
}

void StringSink::overwrite(std::uint64_t position, const std::string& bytes) {
    requireRange(bytes_, position - origin_, bytes.size(), "archive");
    bytes_.replace(position - origin_, bytes.size(), bytes);
}

std::uint32_t StringSink::readBack(std::uint64_t position, void* buffer, std::uint32_t count) {
    if (position < origin_ || position >= tell()) return 0;
    const std::uint64_t available = tell() - position;
    const auto got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    std::memcpy(buffer, bytes_.data() + (position - origin_), got);
    return got;
}

void StringSink::rewind(const Mark& mark) {
    bytes_.resize(mark.position - origin_);
}

FileSink::FileSink(TemporaryOutput& file) : file_(file) {
    buffer_.reserve(BUFFER_SIZE);
}

void FileSink::write(const void* buffer, std::uint32_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    checksum_.add(position_, bytes, count);
    if (buffer_.empty() && count >= BUFFER_SIZE) {
        // A whole buffer's worth goes out as it is, without a copy.
        if (filePosition_ != position_) file_.seek(position_);
        file_.write(bytes, count);
        position_ += count;
        filePosition_ = position_;
        end_ = std::max(end_, position_);
        return;
    }
    while (count != 0) {
        // The buffer holds the bytes just before position_: both move on together.
        const auto piece =
            static_cast<std::uint32_t>(std::min<size_t>(count, BUFFER_SIZE - buffer_.size()));
        buffer_.append(bytes, piece);
        position_ += piece;
        bytes += piece;
        count -= piece;
        if (buffer_.size() == BUFFER_SIZE) flush();
    }
    end_ = std::max(end_, position_);
}

void FileSink::write(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    write(&c, 1);
}

void FileSink::flush() {
    if (buffer_.empty()) return;
    const std::uint64_t start = position_ - buffer_.size();
    if (filePosition_ != start) file_.seek(start);
    file_.write(buffer_.data(), buffer_.size());
    filePosition_ = position_;
    buffer_.clear();
}

void FileSink::overwrite(std::uint64_t position, const std::string& bytes) {
    if (position + bytes.size() > position_)
        throw BuildError("internal error: a replacement beyond the end");
    std::string old(bytes.size(), '\0');
    const std::uint64_t bufferStart = position_ - buffer_.size();
    if (position >= bufferStart) {
        char* at = &buffer_[position - bufferStart];
        std::memcpy(&old[0], at, bytes.size());
        std::memcpy(at, bytes.data(), bytes.size());
    } else {
        flush();
        if (readBack(position, &old[0], static_cast<std::uint32_t>(old.size())) != old.size())
            throw BuildError("internal error: written bytes do not read back");
        file_.seek(position);
        file_.write(bytes.data(), bytes.size());
        filePosition_ = position + bytes.size();
    }
    checksum_.remove(position, old.data(), old.size());
    checksum_.add(position, bytes.data(), bytes.size());
}

std::uint32_t FileSink::readBack(std::uint64_t position, void* buffer, std::uint32_t count) {
    flush();
    if (position >= position_) return 0;
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, position_ - position));
    file_.seek(position);
    const size_t got = file_.read(buffer, count);
    filePosition_ = position + got;
    return static_cast<std::uint32_t>(got);
}

void FileSink::rewind(const Mark& mark) {
    flush();
    position_ = mark.position;
    checksum_.setTotal(mark.checksumTotal);
}

void FileSink::finish(std::optional<std::uint64_t> checksumField) {
    flush();
    if (checksumField) {
        stream::MemoryOutput field;
        stream::LittleEndianOutput(field).write32(checksum_.value(position_));
        file_.seek(*checksumField);
        file_.write(field.bytes().data(), field.bytes().size());
    }
    // A stored entry rewritten over its deflated form is never shorter; this is for safety.
    if (end_ > position_) file_.shorten(position_);
    file_.close();
}

// Central headers are read one after another: a few KiB at a time serve many of them.
SinkInput::SinkInput(ArchiveSink& sink) : BlockInput(sink.tell(), 64 * 1024), sink_(sink) {}

}  // namespace builder
