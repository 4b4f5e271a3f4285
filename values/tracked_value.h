#pragma once
// A value holder with a change mark: setting the value, or merely asking for write access to
// it, marks it as changed; reading does not. Copying a tracked value copies the mark too.

#include "values/property.h"
#include "values/value.h"

namespace engine5 {

template <typename T>
class TrackedValue final : public Property<T> {
public:
    TrackedValue() : changed_(false), value_() {}
    explicit TrackedValue(const T& initial, bool changed = false)
        : changed_(changed), value_(initial) {}

    void set(const T& value) override {
        value_ = value;
        changed_.set(true);
    }
    const T& read() const override { return value_; }
    // Marks the value as changed even when the caller then leaves it alone.
    T& readForChange() override {
        changed_.set(true);
        return value_;
    }

    const Value<bool>& changed() const { return changed_; }
    Value<bool>& changed() { return changed_; }

private:
    Value<bool> changed_;
    T value_;
};

}  // namespace engine5
