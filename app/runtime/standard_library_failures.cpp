// The stub's own versions of the standard library's internal "throw" helpers, which its
// containers and strings call on misuse (a position past the end, a length over the limit) or
// when memory runs out. The library's versions sit in one object together with every other
// helper, and pull in the standard exception classes with their reference-counted strings and
// the whole printf formatter: some 100 KB for failures that only ever end the stub. Memory
// running out still throws std::bad_alloc; the misuse failures throw one plain exception. Both
// reach the entry function as "anything else" (exit code 3), as the library's would.
//
// The stub's libraries are built with the library's assertions on, because that is what makes
// its string code part of our own objects, where the linker can drop what is unused, instead
// of two whole precompiled string classes (narrow and wide) of 35 KB each.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

class StandardLibraryMisuse final : public std::exception {
public:
    const char* what() const noexcept override { return "standard library misuse"; }
};

}  // namespace

namespace std {

void __throw_bad_alloc() {
    throw std::bad_alloc();
}

void __throw_bad_array_new_length() {
    throw std::bad_array_new_length();
}

void __throw_length_error(const char*) {
    throw StandardLibraryMisuse();
}

void __throw_logic_error(const char*) {
    throw StandardLibraryMisuse();
}

void __throw_out_of_range(const char*) {
    throw StandardLibraryMisuse();
}

void __throw_out_of_range_fmt(const char*, ...) {
    throw StandardLibraryMisuse();
}

void __throw_invalid_argument(const char*) {
    throw StandardLibraryMisuse();
}

// A failed container or string assertion (an index out of range) is a fault of the program:
// end at once rather than print a demangled report nobody sees.
void __glibcxx_assert_fail(const char*, int, const char*, const char*) noexcept {
    std::abort();
}

}  // namespace std
