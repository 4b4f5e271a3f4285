#pragma once
// A value holder that simply keeps its value: no change marks (TrackedValue keeps those) and
// no notification when it is set.

#include "values/property.h"

namespace engine5 {

template <typename T>
class Value final : public Property<T> {
public:
    Value() : value_() {}
    explicit Value(const T& initial) : value_(initial) {}

    void set(const T& value) override { value_ = value; }
    const T& read() const override { return value_; }
    T& readForChange() override { return value_; }

private:
    T value_;
};

}  // namespace engine5
