#pragma once
// Counts the bytes a decoder writes and tells listeners how far it got, once per interval.
// Only write() counts: fill() and copy() pass through uncounted. A listener's exception
// leaves the write that triggered the report after the bytes were written.

#include <cstdint>
#include <vector>

#include "stream/buffered_output.h"
#include "stream/output_filter.h"

namespace stream {

struct ProgressEvent {
    std::uint64_t done;   // bytes written so far, from the start position
    std::uint64_t total;  // UNKNOWN_SIZE from ProgressOutput
};

class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    virtual void onProgress(const ProgressEvent& event) = 0;
};

// An ordered list of borrowed listeners. Listeners may add or remove listeners while they
// are being notified: notify() works on a copy of the list taken when it starts.
class ProgressListenerList {
public:
    virtual ~ProgressListenerList() = default;
    virtual void addListener(ProgressListener& listener);
    // Removes every entry that refers to listener.
    virtual void removeListener(ProgressListener& listener);
    virtual void notify(const ProgressEvent& event);

private:
    std::vector<ProgressListener*> listeners_;
};

class ProgressOutput final : public OutputFilter, public ProgressListenerList {
public:
    // Reports after the write that brings the bytes since the last report to interval or
    // more; tell() starts at startPosition.
    ProgressOutput(Output& inner, std::uint32_t interval, std::uint64_t startPosition)
        : OutputFilter(inner), interval_(interval), reported_(startPosition) {}
    // Over a write-behind buffer, the decoders' case, one-byte writes reach its inline
    // fast path directly instead of through a virtual call.
    ProgressOutput(BufferedOutput& inner, std::uint32_t interval, std::uint64_t startPosition)
        : OutputFilter(static_cast<Output&>(inner)),
          buffered_(&inner),
          interval_(interval),
          reported_(startPosition) {}

    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override {
        if (buffered_ != nullptr)
            buffered_->write(byte);
        else
            inner().write(byte);
        if (++pending_ >= interval_) report();
    }
    std::uint64_t tell() override { return reported_ + pending_; }

private:
    // Notifies with the position and starts counting again; bytes past the interval are not
    // carried over.
    void report();

    BufferedOutput* buffered_ = nullptr;  // the inner output, when it is a BufferedOutput
    std::uint32_t interval_;
    // The position is reported_ + pending_, so that a one-byte write updates one counter.
    std::uint64_t reported_;     // position at the last report, or the start position
    std::uint64_t pending_ = 0;  // bytes since then; 64 bits, so a huge block cannot wrap it
};

}  // namespace stream
