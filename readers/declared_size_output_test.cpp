// The declared size bounds every way of writing into an entry's output: no decoder copies
// into it today, but a copy through the filter base would reach the file uncounted.
#include "readers/declared_size_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "stream/memory_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace engine5 {
namespace {

using testsupport::failure;

TEST(DeclaredSizeOutput, EveryWriteCountsAndNothingPassesTheDeclaredSize) {
    const std::string source = "0123456789";
    struct Case {
        const char* description;
        // Writes `count` bytes into the output.
        std::function<void(stream::Output&, std::uint32_t)> write;
        char expected;  // the bytes written, each
    };
    const Case cases[] = {
        {"block write",
         [&](stream::Output& out, std::uint32_t count) {
             const std::string bytes(count, 'b');
             out.write(bytes.data(), count);
         },
         'b'},
        {"byte write",
         [](stream::Output& out, std::uint32_t count) {
             for (std::uint32_t i = 0; i < count; ++i) out.write(std::uint8_t{'y'});
         },
         'y'},
        {"fill", [](stream::Output& out, std::uint32_t count) { out.fill(count, 'f'); }, 'f'},
        {"copy",
         [](stream::Output& out, std::uint32_t count) {
             const std::string bytes(count, 'c');
             stream::MemoryInput input(bytes.data(), bytes.size());
             out.copy(input, count);
         },
         'c'},
        {"resize", [](stream::Output& out, std::uint32_t count) { out.resize(out.tell() + count); },
         '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        {
            stream::fakes::RecordingOutput file;
            DeclaredSizeOutput bounded(file, 6);
            c.write(bounded, 4);
            c.write(bounded, 2);
            EXPECT_EQ(file.bytes, std::string(6, c.expected));
        }
        {
            stream::fakes::RecordingOutput file;
            DeclaredSizeOutput bounded(file, 6);
            c.write(bounded, 4);
            EXPECT_EQ(testsupport::failureOf([&] { c.write(bounded, 3); }),
                      failure<corvalt5::exception::BadData>(
                          "decoding produced more data than the entry declares in zip reader"));
            // A byte at a time passes up to the limit; nothing passes beyond it.
            EXPECT_LE(file.bytes.size(), 6u);
            EXPECT_EQ(file.bytes.substr(0, 4), std::string(4, c.expected));
        }
    }
}

}  // namespace
}  // namespace engine5
