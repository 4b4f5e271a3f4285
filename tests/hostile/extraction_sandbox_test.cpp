// The sandbox's rules catch what they are there for: each case lays out a sandbox by hand as a
// faulty extraction would leave it and states whether a rule must break.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hostile/extraction_sandbox.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// For the cases that keep a file, both texts must match what keepsCurrentFile() compares, because
// that decides how many files are allowed.
hostile::Outcome failure(const std::string& kind, const std::string& message) {
    hostile::Outcome outcome;
    outcome.end = hostile::Outcome::End::FamilyFailure;
    outcome.kind = kind;
    outcome.message = message;
    return outcome;
}

// The kind stays empty, as runGuarded() leaves it for these endings.
hostile::Outcome ending(hostile::Outcome::End end) {
    hostile::Outcome outcome;
    outcome.end = end;
    outcome.message = "what";
    return outcome;
}

TEST(SandboxRules, BreakExactlyWhereAnExtractionWentWrong) {
    struct Case {
        const char* description;
        std::vector<const char*> filesInDestination;
        std::vector<const char*> filesBesideIt;  // in the sandbox, outside the destination
        hostile::Outcome outcome;
        std::uint64_t finished;
        // Says only whether some rule breaks, not which one, so each faulty case is laid out to
        // break a single rule.
        bool broken;
    };
    const hostile::Outcome crc = failure("Bad data", "CRC mismatch in zip reader; data is invalid");
    // In the case "a file beside the destination" one file is finished and one present, so the
    // count is right and only the walk through the root can find "escaped". The last two cases
    // have no files at all, so their ending alone must be reported.
    const Case cases[] = {
        {"finished files only", {"a", "d/b"}, {}, hostile::Outcome(), 2, false},
        {"a file left after a CRC mismatch", {"a", "b"}, {}, crc, 1, true},
        {"the complete file kept when its time cannot be set",
         {"a", "b"},
         {},
         failure("FAT time", "failed to convert FAT time to local time"),
         1,
         false},
        {"a finished file that is gone", {}, {}, hostile::Outcome(), 1, true},
        {"a file beside the destination", {"a"}, {"escaped"}, hostile::Outcome(), 1, true},
        {"std::bad_alloc", {}, {}, ending(hostile::Outcome::End::OutOfMemory), 0, true},
        {"an exception outside the family",
         {},
         {},
         ending(hostile::Outcome::End::ForeignFailure),
         0,
         true},
    };
    for (const Case& c : cases) {
        testsupport::TempDir root;
        const fs::path destination = root.native() / "out";
        // Made for every case, so the empty folder "d" also shows that folders are not counted as
        // files.
        fs::create_directories(destination / "d");
        // Stands for the archive that extract() writes. It is passed in `kept` below; without
        // that, every case would report it as created outside the destination.
        testsupport::writeFile(root.native() / "archive.exe", "");
        // One byte is enough, since the rules count files and do not read them.
        for (const char* file : c.filesInDestination)
            testsupport::writeFile(destination / file, "x");
        for (const char* file : c.filesBesideIt) testsupport::writeFile(root.native() / file, "x");

        const std::vector<std::string> problems = hostile::checkAfterExtraction(
            root.native(), destination, {root.native() / "archive.exe"}, c.outcome, c.finished);
        EXPECT_EQ(!problems.empty(), c.broken)
            << c.description << (problems.empty() ? "" : ": " + problems.front());
    }
}

}  // namespace
