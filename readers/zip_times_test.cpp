// Our engine's file and folder times against unzip's and 7-Zip's, in a time zone with
// daylight saving: the host half of the end-to-end time test (tests/e2e/time_test.cpp runs the
// real stub under Wine on the same cases). The peers run here, through make-time-references.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/e2e/time_references.h"
#include "tests/support/test_support.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;

long long secondsSince1970(const fs::path& path) {
    using namespace std::chrono;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path);
    const auto now = system_clock::now().time_since_epoch();
    return duration_cast<seconds>(now - duration_cast<system_clock::duration>(age)).count();
}

// The C library's zone (which the stand-in's time calls use) set for one scope.
class ZoneForScope {
public:
    explicit ZoneForScope(const char* zone) {
        if (const char* saved = std::getenv("TZ")) previous_ = saved;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForScope() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(ZipTimes, MatchTheReferencePeerOfEachCase) {
    testsupport::TempDir work;
    const fs::path references = work.native() / "references";
    const std::string command = "'" ZIPSFX_TIME_REFERENCES_SCRIPT "' " +
                                std::string(timecases::ZONE) + " '" + references.string() +
                                "' >/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3, unzip or 7zz missing";
    ZoneForScope zone(timecases::ZONE);
    for (const timecases::Case& c : timecases::CASES) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.why);
        const auto expected = timecases::referenceTimes(references, c);
        ASSERT_EQ(expected.size(), 3u);
        const fs::path out = work.native() / c.kind;
        fs::create_directories(out);
        Engine engine(engine5::createFormatReader);
        engine.destination.set(testsupport::systemPath(out));
        engine.open(testsupport::systemPath(references / (std::string(c.kind) + ".zip")));
        engine.decode();
        engine.close();
        for (const auto& [name, seconds] : expected) {
            ASSERT_TRUE(fs::exists(out / name)) << name;
            EXPECT_EQ(secondsSince1970(out / name), seconds) << name;
        }
    }
}

}  // namespace
}  // namespace engine5
#endif
