#pragma once
// Engine-level failures and the stop request. Each class fixes its own kind text; the message
// is the thrower's. A stop request (Evacuation) carries an empty message and is never shown.

#include <string>

#include "errors/generic_exception.h"

namespace corvalt5 {
namespace exception {

// Groups the engine-level failures; only its derived classes are ever thrown.
class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

protected:
    Exception(const std::string& message, const std::string& kind,
              std::uint32_t systemError = NO_SYSTEM_ERROR)
        : generic::exception(message, kind, systemError) {}
};

class Evacuation : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    // A stop request has nothing to say, so the message is empty unless given.
    explicit Evacuation(const std::string& message = std::string())
        : Exception(message, "Evacuation") {}
};

class Input : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    // Keeps the system error code of the I/O failure it takes the place of.
    explicit Input(const std::string& message, std::uint32_t systemError = NO_SYSTEM_ERROR)
        : Exception(message, "Input", systemError) {}
};

class Output : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    // Keeps the system error code of the I/O failure it takes the place of.
    explicit Output(const std::string& message, std::uint32_t systemError = NO_SYSTEM_ERROR)
        : Exception(message, "Output", systemError) {}
};

class BadArgument : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit BadArgument(const std::string& message) : Exception(message, "Bad argument") {}
};

class UnsupportedFormat : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit UnsupportedFormat(const std::string& message)
        : Exception(message, "Unsupported format") {}
};

class UnsupportedMethod : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit UnsupportedMethod(const std::string& message)
        : Exception(message, "Unsupported method") {}
};

class BadFormat : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit BadFormat(const std::string& message) : Exception(message, "Bad format") {}
};

// An encrypted entry without its password: none was given, or the one given does not fit.
class Password : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit Password(const std::string& message) : Exception(message, "Password") {}
};

class BadData : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit BadData(const std::string& message) : Exception(message, "Bad data") {}
};

}  // namespace exception
}  // namespace corvalt5
