// The exception family: each class's kind text, copies, catching through the root, and the
// line the user is shown.

#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "errors/algorithm_exception.h"
#include "errors/corvalt5_exception.h"
#include "errors/format_exception.h"
#include "errors/generic_exception.h"
#include "errors/io_exception.h"
#include "errors/stream_exception.h"

namespace {

static_assert(std::is_copy_constructible_v<generic::exception>);
static_assert(!std::is_copy_assignable_v<generic::exception>);
static_assert(!std::is_copy_assignable_v<corvalt5::exception::BadData>);
static_assert(std::is_base_of_v<std::exception, generic::exception>);
static_assert(!std::is_constructible_v<corvalt5::exception::Exception, std::string, std::string>);

struct KindCase {
    const char* name;
    std::function<void()> raise;
    const char* expectedKind;
};

// Every member is thrown by value and caught through the root; it must keep its own kind.
TEST(ExceptionFamily, CaughtThroughTheRootKeepsItsOwnKindAndMessage) {
    using namespace corvalt5::exception;
    const KindCase cases[] = {
        {"Evacuation", [] { throw Evacuation("m"); }, "Evacuation"},
        {"Input", [] { throw Input("m"); }, "Input"},
        {"Output", [] { throw Output("m"); }, "Output"},
        {"BadArgument", [] { throw BadArgument("m"); }, "Bad argument"},
        {"UnsupportedFormat", [] { throw UnsupportedFormat("m"); }, "Unsupported format"},
        {"UnsupportedMethod", [] { throw UnsupportedMethod("m"); }, "Unsupported method"},
        {"BadFormat", [] { throw BadFormat("m"); }, "Bad format"},
        {"BadData", [] { throw BadData("m"); }, "Bad data"},
        {"io::Exception", [] { throw io::Exception("m"); }, "I/O"},
        {"io::InputException", [] { throw io::InputException("m"); }, "I/O"},
        {"io::OutputException", [] { throw io::OutputException("m"); }, "I/O"},
        {"stream::Exception", [] { throw stream::Exception("m", stream::Exception::KIND); },
         "stream"},
        {"format::Exception", [] { throw format::Exception("m", format::Exception::KIND); },
         "format"},
        {"algorithm::Exception",
         [] { throw algorithm::Exception("m", algorithm::Exception::KIND); }, "algorithm"},
        {"algorithm::Exception of a decoder with its own kind",
         [] { throw algorithm::Exception("m", "ShrinkDecompressor"); }, "ShrinkDecompressor"},
        {"generic::exception", [] { throw generic::exception("m", "MarkedExecutableParser"); },
         "MarkedExecutableParser"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const generic::exception& caught) {
            EXPECT_EQ(caught.kind(), c.expectedKind);
            EXPECT_EQ(caught.message(), "m");
        }
    }
}

TEST(ExceptionFamily, EngineFailuresAreCaughtAsTheirGroup) {
    try {
        throw corvalt5::exception::UnsupportedMethod("x");
    } catch (const corvalt5::exception::Evacuation&) {
        FAIL() << "an engine failure is not a stop request";
    } catch (const corvalt5::exception::Exception& caught) {
        EXPECT_EQ(caught.kind(), "Unsupported method");
    }
}

TEST(ExceptionFamily, FileFailuresAreCaughtAsIoException) {
    try {
        throw io::OutputException("io::File::create() cannot create C:\\x");
    } catch (const io::InputException&) {
        FAIL() << "an output failure is not an input failure";
    } catch (const io::Exception& caught) {
        EXPECT_EQ(caught.message(), "io::File::create() cannot create C:\\x");
    }
}

TEST(ExceptionFamily, StopRequestHasAnEmptyMessage) {
    EXPECT_EQ(corvalt5::exception::Evacuation().message(), "");
}

TEST(ExceptionFamily, CopyKeepsBothTexts) {
    const corvalt5::exception::BadFormat original("bad local header in zip reader");
    const corvalt5::exception::BadFormat copy(original);
    EXPECT_EQ(copy.message(), "bad local header in zip reader");
    EXPECT_EQ(copy.kind(), "Bad format");
    const generic::exception sliced(original);
    EXPECT_EQ(sliced.kind(), "Bad format");
}

TEST(UserText, KindThenExceptionThenMessageThenFullStop) {
    struct Case {
        std::string kind;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"MarkedExecutableParser", "cannot open the executable",
         "MarkedExecutableParser exception: cannot open the executable."},
        {"I/O", "cannot set the modification time of C:\\out\\a.txt",
         "I/O exception: cannot set the modification time of C:\\out\\a.txt."},
        {"Bad data", "CRC mismatch in zip reader; data is invalid",
         "Bad data exception: CRC mismatch in zip reader; data is invalid."},
        {"Evacuation", "", "Evacuation exception: ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generic::userText(generic::exception(c.message, c.kind)), c.expected);
    }
}

}  // namespace
