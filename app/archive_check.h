#pragma once
// What "-l" and "-t" do with the archive of the running executable: the listing, one line for
// each file with its size, and the test, which decodes every entry and checks its CRC-32 the
// way an extraction does, writing nothing. Failures leave as members of the exception family.

#include <string>

namespace engine5 {
class Engine;
}

namespace app {

// "SIZE  NAME" for every file of the archive, in archive order, after a line that counts
// them. `engine` is the run's engine, used for its listing only.
std::string archiveListing(engine5::Engine& engine, const std::string& executablePath);

// Tests every entry (a failure throws, naming nothing written); answers the sentence that
// says how many passed.
std::string testArchive(const std::string& executablePath);

const char* const LISTING_FILES = " files:";
const char* const TEST_PASSED = "No errors: every entry decoded with the right CRC-32 (";
const char* const TEST_PASSED_END = " entries).";

}  // namespace app
