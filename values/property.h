#pragma once
// The interface of a value holder: settings, records and counters are reached through it, so
// that a holder can note when someone asked to change its value (see TrackedValue).

namespace engine5 {

template <typename T>
class Property {
public:
    virtual void set(const T& value) = 0;
    virtual const T& read() const = 0;
    // Access through which the caller may change the held value in place.
    virtual T& readForChange() = 0;

protected:
    // Holders are owned by value, never deleted through this interface.
    ~Property() = default;
};

}  // namespace engine5
