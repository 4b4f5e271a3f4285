// Listener list and block counting of stream::ProgressOutput.
#include "stream/progress_output.h"

#include <algorithm>

namespace stream {

void ProgressListenerList::addListener(ProgressListener& listener) {
    listeners_.push_back(&listener);
}

void ProgressListenerList::removeListener(ProgressListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener),
                     listeners_.end());
}

void ProgressListenerList::notify(const ProgressEvent& event) {
    const std::vector<ProgressListener*> snapshot = listeners_;
    for (ProgressListener* listener : snapshot) listener->onProgress(event);
}

void ProgressOutput::write(const void* buffer, std::uint32_t count) {
    inner().write(buffer, count);
    pending_ += count;
    if (pending_ >= interval_) report();
}

void ProgressOutput::report() {
    // A listener that throws leaves the counters as they were, so the next write reports again.
    const std::uint64_t position = reported_ + pending_;
    notify(ProgressEvent{position, UNKNOWN_SIZE});
    reported_ = position;
    pending_ = 0;
}

}  // namespace stream
