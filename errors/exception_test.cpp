// The exception family: each class's kind text, copies, catching through the root, and the
// line the user is shown.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "errors/algorithm_exception.h"
#include "errors/corvalt5_exception.h"
#include "errors/format_exception.h"
#include "errors/generic_exception.h"
#include "errors/io_exception.h"
#include "errors/stream_exception.h"

namespace {

// Pins the family's contract at two levels: the static assertions fix at compile time what can be
// copied, assigned or constructed, and the tests then throw, catch, copy and query real objects.
// Two tables drive the larger checks. One pairs a throwing callable with the kind expected in the
// handler, the other pairs isA with dynamic_cast and crosses member objects with classes. The
// tests share no state, so their order does not matter. A class added to the family is covered
// only once it has rows in these tables.
static_assert(std::is_copy_constructible_v<generic::exception>);
// The deleted assignment sits in the virtual base non_assignable, which makes the implicit
// operator of each derived class deleted too. Copy construction has to stay, since throwing a
// named object or catching by value needs it.
static_assert(!std::is_copy_assignable_v<generic::exception>);
static_assert(!std::is_copy_assignable_v<corvalt5::exception::BadData>);
static_assert(std::is_base_of_v<std::exception, generic::exception>);
// The trait tests from outside the class, so the protected constructor counts as not
// constructible. Making it public would allow a bare group object to be thrown, and this line
// would stop the build.
static_assert(!std::is_constructible_v<corvalt5::exception::Exception, std::string, std::string>);

struct KindCase {
    const char* name;
    // A callable rather than a stored object: throwing through a reference to the root would copy
    // only the root part and lose the concrete class.
    std::function<void()> raise;
    const char* expectedKind;
};

// Every member is thrown by value and caught through the root; it must keep its own kind.
TEST(ExceptionFamily, CaughtThroughTheRootKeepsItsOwnKindAndMessage) {
    using namespace corvalt5::exception;
    // The io rows pass no kind because their base constructor fixes it. Rows with a second
    // argument cover the classes that leave the kind to the thrower, including texts other than
    // KIND.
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
            // If this returns, the next line records a failure without ending the test, so the
            // remaining rows still run.
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const generic::exception& caught) {
            EXPECT_EQ(caught.kind(), c.expectedKind);
            EXPECT_EQ(caught.message(), "m");
        }
    }
}

TEST(ExceptionFamily, EngineFailuresAreCaughtAsTheirGroup) {
    // Handlers are tried in order, so the sibling class stands before the group. With the group
    // first, it would take every engine failure and the Evacuation handler could never be reached.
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

// What isA<Class>() answers and what the language's own type information says.
struct ClassQuery {
    const char* name;
    std::function<bool(const generic::exception&)> isA;
    std::function<bool(const generic::exception&)> language;
};

template <class Class>
ClassQuery queryFor(const char* name) {
    // isA starts at the object's own LINEAGE and follows the base pointers, comparing addresses.
    // For an Input asked about corvalt5::exception::Exception, the first step misses and the
    // second matches.
    return {name, [](const generic::exception& e) { return e.isA<Class>(); },
            [](const generic::exception& e) {
                // Going through std::exception makes every query a real downcast. From
                // generic::exception, a cast to that same class would be settled at compile time
                // and test nothing.
                const std::exception& standard = e;
                return dynamic_cast<const Class*>(&standard) != nullptr;
            }};
}

// Every member against every class: a class without a LINEAGE of its own would pass for its
// base, and one naming the wrong base would claim or lose a group.
TEST(ExceptionFamily, EachMemberTellsItsClassAsTheLanguageDoes) {
    using namespace corvalt5::exception;
    // Pointers keep the derived objects whole; a vector of generic::exception values would slice
    // them, and lineage() would then answer the root for each.
    const std::vector<std::shared_ptr<generic::exception>> members = {
        std::make_shared<generic::exception>("m", "k"),
        std::make_shared<Evacuation>(),
        std::make_shared<Input>("m"),
        std::make_shared<Output>("m"),
        std::make_shared<BadArgument>("m"),
        std::make_shared<UnsupportedFormat>("m"),
        std::make_shared<UnsupportedMethod>("m"),
        std::make_shared<BadFormat>("m"),
        std::make_shared<BadData>("m"),
        std::make_shared<io::Exception>("m"),
        std::make_shared<io::InputException>("m"),
        std::make_shared<io::OutputException>("m"),
        std::make_shared<io::NameTakenException>("m"),
        std::make_shared<stream::Exception>("m", stream::Exception::KIND),
        std::make_shared<format::Exception>("m", format::Exception::KIND),
        std::make_shared<algorithm::Exception>("m", algorithm::Exception::KIND),
    };
    // One entry more than the members: the engine group has no object of its own because its
    // constructor is protected, so only its derived classes can match it.
    const ClassQuery queries[] = {
        queryFor<generic::exception>("generic::exception"),
        queryFor<corvalt5::exception::Exception>("corvalt5::exception::Exception"),
        queryFor<Evacuation>("Evacuation"),
        queryFor<Input>("Input"),
        queryFor<Output>("Output"),
        queryFor<BadArgument>("BadArgument"),
        queryFor<UnsupportedFormat>("UnsupportedFormat"),
        queryFor<UnsupportedMethod>("UnsupportedMethod"),
        queryFor<BadFormat>("BadFormat"),
        queryFor<BadData>("BadData"),
        queryFor<io::Exception>("io::Exception"),
        queryFor<io::InputException>("io::InputException"),
        queryFor<io::OutputException>("io::OutputException"),
        queryFor<io::NameTakenException>("io::NameTakenException"),
        queryFor<stream::Exception>("stream::Exception"),
        queryFor<format::Exception>("format::Exception"),
        queryFor<algorithm::Exception>("algorithm::Exception"),
    };
    // Guards against an empty success, since two answers that were both always false would still
    // agree. The hierarchy gives 43 matches (1 for the root, 24 for the engine classes, 12 for io,
    // 6 for the other three) against a floor of 2 * 16 = 32.
    int matches = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        for (const ClassQuery& query : queries) {
            const bool expected = query.language(*members[i]);
            EXPECT_EQ(query.isA(*members[i]), expected) << "member " << i << ", " << query.name;
            matches += expected;
        }
    }
    // Each member is at least its own class and the root; the groups add more.
    EXPECT_GE(matches, 2 * static_cast<int>(members.size()));
}

TEST(ExceptionFamily, StopRequestHasAnEmptyMessage) {
    EXPECT_EQ(corvalt5::exception::Evacuation().message(), "");
}

TEST(ExceptionFamily, CopyKeepsBothTexts) {
    const corvalt5::exception::BadFormat original("bad local header in zip reader");
    const corvalt5::exception::BadFormat copy(original);
    EXPECT_EQ(copy.message(), "bad local header in zip reader");
    EXPECT_EQ(copy.kind(), "Bad format");
    // Both texts are stored in the root, so they survive slicing. The class does not: lineage() of
    // this copy answers the root's LINEAGE.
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
        // The table lists the kind first, but the constructor takes the message first. The full
        // stop is added unconditionally, so messages are written without one, and the empty
        // message leaves "Evacuation exception: ." behind.
        EXPECT_EQ(generic::userText(generic::exception(c.message, c.kind)), c.expected);
    }
}

}  // namespace
