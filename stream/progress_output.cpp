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
    position_ += count;
    // pending_ + count >= interval_, without wrapping the 32-bit sum.
    bool due = count >= interval_ - std::min(pending_, interval_);
    pending_ += count;
    if (due) report();
}

void ProgressOutput::report() {
    notify(ProgressEvent{position_, UNKNOWN_SIZE});
    pending_ = 0;
}

}  // namespace stream
