// Value holders: plain values copy on set, tracked values keep a change mark that writes and
// write access set and reads leave alone, and copies carry the mark along.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "values/tracked_value.h"
#include "values/value.h"

namespace {

using engine5::Property;
using engine5::TrackedValue;
using engine5::Value;

// The holder owns its copy: changing source after set leaves "given" in place, while the reference
// from readForChange reaches the stored string itself, so the appended "!" shows in the next read.
TEST(Value, SetCopiesAndReadForChangeChangesInPlace) {
    Value<std::string> holder("start");
    std::string source = "given";
    holder.set(source);
    source = "changed afterwards";
    EXPECT_EQ(holder.read(), "given");

    holder.readForChange() += "!";
    EXPECT_EQ(holder.read(), "given!");
}

TEST(Value, WorksThroughTheInterface) {
    // The default constructor value-initialises the held number, so an unset holder reads 0 and
    // not an indeterminate value.
    Value<std::uint64_t> holder;
    Property<std::uint64_t>& property = holder;
    EXPECT_EQ(property.read(), 0u);
    // All 64 bits are set, so narrowing anywhere on the way through the interface would show.
    property.set(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(holder.read(), 0xFFFFFFFFFFFFFFFFull);
}

TEST(TrackedValue, ChangeMarkFollowsWritesNotReads) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*operation)(TrackedValue<std::uint32_t>&);
        std::uint32_t expectedValue;
        bool expectedMark;
    };
    // The mark records a request to write, not a difference: setting 5 over 5 still ends marked,
    // because set never compares the old value with the new one.
    const Case cases[] = {
        {"nothing", [](TrackedValue<std::uint32_t>&) {}, 5, false},
        {"read", [](TrackedValue<std::uint32_t>& v) { (void)v.read(); }, 5, false},
        {"set", [](TrackedValue<std::uint32_t>& v) { v.set(9); }, 9, true},
        {"set to the same value", [](TrackedValue<std::uint32_t>& v) { v.set(5); }, 5, true},
        {"readForChange without a change",
         [](TrackedValue<std::uint32_t>& v) { (void)v.readForChange(); }, 5, true},
        {"readForChange with a change",
         [](TrackedValue<std::uint32_t>& v) { v.readForChange() = 6; }, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each row and unmarked, so a mark seen below can only come from that
        // row's operation.
        TrackedValue<std::uint32_t> holder(5);
        c.operation(holder);
        EXPECT_EQ(holder.read(), c.expectedValue);
        EXPECT_EQ(holder.changed().read(), c.expectedMark);
    }
}

TEST(TrackedValue, OwnerMayStartItMarked) {
    // The mark given to the constructor is stored as is; without one, or with no arguments at all,
    // a holder starts unmarked.
    EXPECT_TRUE(TrackedValue<int>(0, true).changed().read());
    EXPECT_FALSE(TrackedValue<std::wstring>().changed().read());
}

// Setting a holder of a record copies every member's value and change mark.
TEST(TrackedValue, SettingARecordCopiesTheMarks) {
    struct Record {
        TrackedValue<std::uint32_t> size;
        TrackedValue<std::uint32_t> count;
    };
    Record source;
    source.size.set(30);
    Value<Record> holder;
    // Marks count in the destination beforehand. The set below then has to replace 4 with 0 and
    // also take the mark back to false, which proves marks are overwritten and not merged.
    holder.readForChange().count.set(4);

    holder.set(source);
    EXPECT_EQ(holder.read().size.read(), 30u);
    EXPECT_TRUE(holder.read().size.changed().read());
    EXPECT_EQ(holder.read().count.read(), 0u);
    EXPECT_FALSE(holder.read().count.changed().read());
}

}  // namespace
