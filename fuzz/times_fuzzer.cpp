// libFuzzer target: the time conversions an extraction makes, on arbitrary values: an MS-DOS
// date and time to file times (the zone's rule for the date), and back; file times to local
// time, to the calendar form, and back; and file times set on a real file through io/ and read
// back (any value may come from an archive's NTFS field). Each conversion either refuses or
// gives the value back; none may overflow (the sanitizers watch) or throw anything else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "errors/generic_exception.h"
#include "io/file.h"
#include "io/file_time.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "zip/fat_time.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkDosTime(std::uint16_t date, std::uint16_t time) {
    FILETIME local;
    if (DosDateTimeToFileTime(date, time, &local) != 0) {
        WORD backDate = 0;
        WORD backTime = 0;
        require(FileTimeToDosDateTime(&local, &backDate, &backTime) != 0);
        require(backDate == date && backTime == time);
    }
    try {
        const format::zip::FatTime converted(date, time);
        require(converted.localTime() == io::fromFileTime(converted.localFileTime()));
        require(converted.utcTime() == io::fromFileTime(converted.utcFileTime()));
        require(converted.localTime() == io::fromFileTime(local));
    } catch (const generic::exception&) {
    }
}

void checkFileTime(std::uint64_t ticks) {
    const FILETIME time = io::toFileTime(ticks);
    require(io::fromFileTime(time) == ticks);
    FILETIME local;
    if (FileTimeToLocalFileTime(&time, &local) != 0) {
        FILETIME back;
        if (LocalFileTimeToFileTime(&local, &back) != 0) require(io::fromFileTime(back) == ticks);
    }
    SYSTEMTIME calendar;
    if (FileTimeToSystemTime(&time, &calendar) != 0) {
        // Windows takes calendar years up to 30827 back, a few months short of the last
        // file time; the calendar form keeps milliseconds.
        FILETIME back;
        const bool converted = SystemTimeToFileTime(&calendar, &back) != 0;
        require(converted || calendar.wYear > 30827);
        if (converted) require(io::fromFileTime(back) == ticks - ticks % 10000);
    }
}

// One file for the whole run, in a folder of its own that goes when the run ends.
const std::string& scratchFile() {
    static const testsupport::TempDir folder;
    static const std::string path = [] {
        const std::string file = folder.path("times");
        io::File created;
        created.create(file);
        created.close();
        return file;
    }();
    return path;
}

void checkFileTimesOnDisk(std::uint64_t ticks, std::uint32_t seconds) {
    io::File file(scratchFile());
    try {
        file.setModificationFileTime(ticks);
        // Within the range every file system keeps to the 100 ns, the time reads back exactly.
        if (ticks >= io::TICKS_1601_TO_1970 &&
            ticks < io::TICKS_1601_TO_1970 + (std::uint64_t{1} << 31) * io::TICKS_PER_SECOND)
            require(file.modificationFileTime() == ticks);
    } catch (const generic::exception&) {
    }
    try {
        file.setModificationTime(seconds);
        if (seconds < (std::uint32_t{1} << 31)) require(file.modificationTime() == seconds);
    } catch (const generic::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    checkDosTime(input.ConsumeIntegral<std::uint16_t>(), input.ConsumeIntegral<std::uint16_t>());
    const std::uint64_t ticks = input.ConsumeIntegral<std::uint64_t>();
    checkFileTime(ticks);
    checkFileTimesOnDisk(ticks, input.ConsumeIntegral<std::uint32_t>());
    return 0;
}
