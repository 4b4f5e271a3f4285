// PPMd archives made by 7-Zip (tests/e2e/make-ppmd-archives: order 6 restarting in 2 MiB,
// order 16 cut off in 1 MiB, level 5), each behind the real stub and run quietly under Wine:
// exit code 0 and every file as 7-Zip was given it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(PpmdExtraction, ArchivesThat7ZipMakesExtractToTheirFiles) {
    const fs::path made = e2e::fromUnix(ZIPSFX_E2E_PPMD_ARCHIVES);
    const char* const names[] = {"bytes.bin", "run.bin", "small.txt", "text.txt"};
    testsupport::TempDir temp;
    for (const char* kind : {"restart", "cutoff", "level5"}) {
        SCOPED_TRACE(kind);
        const fs::path out = temp.native() / kind;
        fs::create_directories(out);
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable,
                                  testsupport::readFile(made / (std::string(kind) + ".zip")),
                                  {e2e::destinationResource(4, out.string()), std::nullopt});
        ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
        for (const char* name : names) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::is_regular_file(out / name));
            EXPECT_TRUE(testsupport::readFile(out / name) ==
                        testsupport::readFile(made / "files" / name));
        }
    }
}

}  // namespace
