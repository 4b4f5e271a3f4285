// The real stub's file and folder times against unzip's and 7-Zip's, in a time zone with
// daylight saving (the test runs with TZ set, which Wine follows): exact times of the UT and
// NTFS extra fields, and DOS times converted with the zone's rule for their date.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/time_references.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(StubTimes, MatchTheReferencePeerOfEachCase) {
    const fs::path references = e2e::fromUnix(ZIPSFX_E2E_TIME_REFERENCES);
    testsupport::TempDir temp;
    for (const timecases::Case& c : timecases::CASES) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.why);
        const auto expected = timecases::referenceTimes(references, c);
        ASSERT_EQ(expected.size(), 3u) << "no references under " << references;
        const fs::path out = temp.native() / c.kind;
        fs::create_directories(out);
        const fs::path executable = temp.native() / (std::string(c.kind) + ".exe");
        e2e::makeMarkedExecutable(
            executable, testsupport::readFile(references / (std::string(c.kind) + ".zip")),
            {e2e::destinationResource(4, out.string()), std::nullopt});
        ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
        const auto tree = e2e::readTree(out);
        for (const auto& [name, seconds] : expected) {
            const bool folder = name.find('.') == std::string::npos;
            const auto found = tree.find(folder ? name + "/" : name);
            ASSERT_NE(found, tree.end()) << name;
            EXPECT_EQ(found->second.modifiedSeconds, seconds) << name;
        }
    }
}

}  // namespace
