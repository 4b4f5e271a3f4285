// Times and attributes of io::Entry and io::File. Expected times are set and read through the
// Win32 calls directly, beside the code under test; attributes that only Windows can hold are
// tested on the windows build.
#include "io/entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "io/file.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::messageOf;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr std::uint64_t UNIX_EPOCH = 116444736000000000;  // 1970-01-01 00:00 UTC as a FILETIME
// One second in FILETIME units of 100 ns, so UNIX_EPOCH + 7 * SECOND is seven seconds after
// midnight on 1970-01-01.
constexpr std::uint64_t SECOND = 10000000;

// Selects the time that timeOf returns. Creation is left out because its support differs between
// platforms; the creation tests read it through io::File instead.
enum class Which { Access, Modification };

// Opens any file or folder for the direct calls below, sharing everything so that handles the
// test holds do not get in the way.
HANDLE openDirectly(const std::string& path, DWORD access) {
    // OPEN_EXISTING makes a missing path fail instead of creating a file, and Win32 opens a folder
    // only with FILE_FLAG_BACKUP_SEMANTICS.
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Reads one time with GetFileTime on a handle of its own, so that a wrong getter in io::Entry
// cannot hide a wrong setter.
std::uint64_t timeOf(const std::string& path, Which which) {
    HANDLE handle = openDirectly(path, GENERIC_READ);
    // An ASSERT macro returns without a value, which a function with a result cannot do, so a
    // failed open is recorded and the function goes on.
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
    // Starting from zero gives a failed read a definite result of 0 rather than whatever was on
    // the stack.
    FILETIME access{0, 0}, write{0, 0};
    EXPECT_TRUE(GetFileTime(handle, nullptr, &access, &write));
    CloseHandle(handle);
    const FILETIME& chosen = which == Which::Access ? access : write;
    return (std::uint64_t(chosen.dwHighDateTime) << 32) | chosen.dwLowDateTime;
}

// Sets both times and leaves the creation time alone (the first null pointer). The ASSERT inside
// leaves only this function: after a failed open the calling test still runs on, already marked as
// failed.
void setTimes(const std::string& path, std::uint64_t access, std::uint64_t modification) {
    HANDLE handle = openDirectly(path, GENERIC_WRITE);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    // FILETIME holds the low half first, and the cast to DWORD keeps the low 32 bits. UNIX_EPOCH,
    // 0x019DB1DED53E8000, becomes low 0xD53E8000 and high 0x019DB1DE.
    const FILETIME accessTime{DWORD(access), DWORD(access >> 32)};
    const FILETIME modificationTime{DWORD(modification), DWORD(modification >> 32)};
    EXPECT_TRUE(SetFileTime(handle, nullptr, &accessTime, &modificationTime));
    CloseHandle(handle);
}

// Wine differs from Windows in a few places these tests look at: it lets SetFileTime through a
// handle without write access, keeps no creation time of its own on a POSIX file system, reports
// the archive bit on every file and, run as root, writes into read-only files. Those checks are
// skipped under Wine.
bool underWine() {
#ifdef _WIN32
    // ntdll.dll is loaded in every Windows process, so asking for its handle is enough and there
    // is no reference to release. Wine's own copy exports wine_get_version, which Windows' does
    // not have.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    // Without Win32 there is no Wine either, so the checks guarded by this function run on the
    // host build.
    return false;
#endif
}

TEST(EntryTimes, SecondsCountFromTheUnixEpochInThirtyTwoBits) {
    struct Case {
        std::uint64_t fileTime;
        std::uint32_t seconds;
    };
    // Seconds are (fileTime - UNIX_EPOCH) / SECOND, rounded down and cut to 32 bits. For the last
    // row the difference wraps to 2^64 - 10000000; divided by 10000000 that is 1844674407369, and
    // its remainder modulo 2^32 is 2133437385.
    const Case cases[] = {
        {UNIX_EPOCH, 0},
        {UNIX_EPOCH + SECOND, 1},
        {UNIX_EPOCH + SECOND - 1, 0},
        {UNIX_EPOCH + 86400 * SECOND, 86400},
        {UNIX_EPOCH + 1700000000 * SECOND, 1700000000},
        // 2^32 seconds after 1970 wraps to 0 and 1 again.
        {159394408960000000, 0},
        {159394408970000000, 1},
        // One second before 1970: the unsigned subtraction wraps, then the cut to 32 bits.
        {UNIX_EPOCH - SECOND, 2133437385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        TempDir dir;
        writeFile(dir.native() / "a.bin", "x");
        setTimes(dir.path("a.bin"), c.fileTime, c.fileTime);
        io::File file(dir.path("a.bin"));
        // The full value is checked first, so that a wrong number of seconds below points to the
        // conversion and not to a time that was stored wrongly.
        EXPECT_EQ(file.modificationFileTime(), c.fileTime);
        EXPECT_EQ(file.modificationTime(), c.seconds);
        EXPECT_EQ(file.accessTime(), c.seconds);
    }
}

TEST(EntryTimes, SettingThroughACreatedFileUsesItsHandleAndKeepsItOpen) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    file.write("abc", 3);
    // 0 is a real time here, the epoch itself, and not a sign for "no time".
    file.setModificationTime(0);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.tell(), 3u) << "the handle is still the same open handle";
    EXPECT_EQ(file.modificationFileTime(), UNIX_EPOCH);
    file.setAccessFileTime(UNIX_EPOCH + 7 * SECOND);
    // The direct reads come after the close, so they also show that closing keeps the times that
    // were set, although bytes were written through the same handle before.
    file.close();
    EXPECT_EQ(timeOf(dir.path("a.bin"), Which::Modification), UNIX_EPOCH);
    EXPECT_EQ(timeOf(dir.path("a.bin"), Which::Access), UNIX_EPOCH + 7 * SECOND);
}

TEST(EntryTimes, AClosedFileIsOpenedForTheOneCall) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    io::File file(dir.path("a.bin"));
    // The object was never opened, so the setter has to open the path itself, and it must leave
    // isOpen() false afterwards.
    file.setModificationFileTime(UNIX_EPOCH + 42 * SECOND);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.modificationTime(), 42u);
    // Nothing stays open: an exclusive open succeeds.
    io::File writer(dir.path("a.bin"));
    EXPECT_NO_THROW(writer.create());
    writer.close();
}

// The two times are passed by pointer, and a null pointer means that the time is not to be
// touched.
TEST(EntryTimes, AccessAndModificationTogetherOrEitherAlone) {
    TempDir dir;
    const std::string path = dir.path("a.bin");
    io::File file(path);
    file.create();
    const std::uint64_t access = UNIX_EPOCH + 7 * SECOND;
    const std::uint64_t modification = UNIX_EPOCH + 9 * SECOND;
    file.setAccessAndModificationFileTimes(&access, &modification);
    EXPECT_TRUE(file.isOpen());
    const std::uint64_t later = UNIX_EPOCH + 11 * SECOND;
    // Only the modification time moves, from 9 s to 11 s. The access time must still be the 7 s of
    // the first call, which the two reads after the close check.
    file.setAccessAndModificationFileTimes(nullptr, &later);
    file.close();
    EXPECT_EQ(timeOf(path, Which::Access), access);
    EXPECT_EQ(timeOf(path, Which::Modification), later);

    // A closed file, and a folder, by path; the one not given is left alone.
    file.setAccessAndModificationFileTimes(&later, nullptr);
    EXPECT_EQ(timeOf(path, Which::Access), later);
    // The modification time has been at 11 s since the earlier call, and the access time has now
    // moved from 7 s to 11 s, so both equal the same value.
    EXPECT_EQ(timeOf(path, Which::Modification), later);
    io::File folder(dir.path());
    folder.setAccessAndModificationFileTimes(&access, &modification);
    EXPECT_EQ(timeOf(dir.path(), Which::Modification), modification);

    io::File absent(dir.path("missing"));
    EXPECT_EQ(messageOf([&] { absent.setAccessAndModificationFileTimes(&access, nullptr); }, "I/O"),
              "cannot open " + dir.path("missing"));
}

// Which FILETIME values the system takes as a time, as the stand-in must agree with Wine:
// negative ones as a signed count are refused (invalid parameter) and leave the time alone, all
// ones is taken and changes nothing, and the largest positive one is a time like any other.
TEST(EntryTimes, SetFileTimeRefusesNegativeCountsAndIgnoresAllOnes) {
    TempDir dir;
    const std::string path = dir.path("t.bin");
    writeFile(dir.native() / "t.bin", "t");
    const std::uint64_t before = UNIX_EPOCH + 5 * SECOND;
    const struct {
        std::uint64_t value;
        bool taken;
    } cases[] = {
        {0x8000000000000000u, false}, {0x8000000000000001u, false}, {0xFFFFFFFFFFFFFFFEu, false},
        {0xFFFFFFFFFFFFFFFFu, true},  {0x7FFFFFFFFFFFFFFFu, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts from the same known time, so that a change made by one value cannot
        // pass for the result of the next.
        setTimes(path, before, before);
        HANDLE handle = openDirectly(path, GENERIC_WRITE);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const FILETIME time{DWORD(c.value), DWORD(c.value >> 32)};
        // Cleared first, so that an error code left by an earlier call cannot satisfy the check
        // below.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetFileTime(handle, nullptr, nullptr, &time) != FALSE, c.taken);
        if (!c.taken) {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
        }
        CloseHandle(handle);
        // The largest positive value is really stored, so it has no unchanged time to compare. The
        // four values above it, the three refused and the all-ones one, must leave the time at
        // `before`.
        if (c.value <= 0x7FFFFFFFFFFFFFFFu) continue;
        EXPECT_EQ(timeOf(path, Which::Modification), before);
    }
}

TEST(EntryTimes, FoldersHaveTimesToo) {
    TempDir dir;
    io::File folder(dir.path());
    // The object holds no handle, so this goes by path, with an open that must work for a folder
    // too.
    folder.setModificationFileTime(UNIX_EPOCH + 1000 * SECOND);
    EXPECT_EQ(folder.modificationTime(), 1000u);
    EXPECT_EQ(timeOf(dir.path(), Which::Modification), UNIX_EPOCH + 1000 * SECOND);
}

TEST(EntryTimes, FileTimeFailuresOfAMissingFileNameThePath) {
    TempDir dir;
    const std::string missing = dir.path("missing");
    io::File absent(missing);
    EXPECT_EQ(messageOf([&] { absent.modificationFileTime(); }, "I/O"), "cannot open " + missing);
    EXPECT_EQ(messageOf([&] { absent.setAccessFileTime(UNIX_EPOCH); }, "I/O"),
              "cannot open " + missing);
    // Called through the base class: the function is virtual, so whichever version io::File ends
    // up with must report the failure in the same words.
    io::Entry& entry = absent;
    EXPECT_EQ(messageOf([&] { entry.creationFileTime(); }, "I/O"), "cannot open " + missing);
}

TEST(EntryTimes, AHandleOpenForReadingCannotSetTimes) {
    if (underWine()) GTEST_SKIP() << "Wine sets times through a handle without write access";
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    const std::string path = dir.path("a.bin");
    io::File reader(path);
    reader.open();
    EXPECT_EQ(messageOf([&] { reader.setModificationFileTime(UNIX_EPOCH); }, "I/O"),
              "cannot set the modification time of " + path);
    EXPECT_EQ(messageOf([&] { reader.setAccessFileTime(UNIX_EPOCH); }, "I/O"),
              "cannot set the access time of " + path);
    const std::uint64_t epoch = UNIX_EPOCH;
    // With both times given, the failure is reported as one of the modification time; the access
    // time is named only when it is given alone, as below.
    EXPECT_EQ(messageOf([&] { reader.setAccessAndModificationFileTimes(&epoch, &epoch); }, "I/O"),
              "cannot set the modification time of " + path);
    EXPECT_EQ(messageOf([&] { reader.setAccessAndModificationFileTimes(&epoch, nullptr); }, "I/O"),
              "cannot set the access time of " + path);
    EXPECT_NE(reader.modificationFileTime(), UNIX_EPOCH) << "getters work through it";
    reader.close();
}

TEST(EntryTimes, SecondsSettersFallBackOnTheRunTimeWhichSetsBothTimes) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    const std::string path = dir.path("a.bin");
    setTimes(path, UNIX_EPOCH + 5 * SECOND, UNIX_EPOCH + 5 * SECOND);

    // Another handle keeps the file from being opened exclusively, but lets writers in.
    HANDLE other = openDirectly(path, GENERIC_READ);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    io::File closed(path);
    EXPECT_NO_THROW(closed.setAccessTime(3600));
    // Setting only the access time has moved the modification time from 5 s to 3600 s as well,
    // because the fallback sets both to one value. The other handle is still open here, so the
    // getter has to fall back too.
    EXPECT_EQ(closed.modificationTime(), 3600u) << "read through the run-time's stat";
    CloseHandle(other);
    EXPECT_EQ(timeOf(path, Which::Access), UNIX_EPOCH + 3600 * SECOND);
    EXPECT_EQ(timeOf(path, Which::Modification), UNIX_EPOCH + 3600 * SECOND);
}

TEST(EntryTimes, ASetterOnAFileOpenedForReadingFallsBackOnTheRunTime) {
    if (underWine()) GTEST_SKIP() << "Wine sets times through a handle without write access";
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    const std::string path = dir.path("a.bin");
    setTimes(path, UNIX_EPOCH + 5 * SECOND, UNIX_EPOCH + 5 * SECOND);

    // A handle with read access only: SetFileTime refuses it, the run-time's utime does not.
    HANDLE handle = openDirectly(path, GENERIC_READ);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The object works on the handle it is given; the test closes it through file.close() and
    // makes no CloseHandle call of its own.
    io::File file(handle, path);
    EXPECT_NO_THROW(file.setModificationTime(0));
    EXPECT_TRUE(file.isOpen());
    file.close();
    EXPECT_EQ(timeOf(path, Which::Modification), UNIX_EPOCH);
    // The access time was 5 s and was not asked for: its move to the epoch shows that the fallback
    // ran and not SetFileTime.
    EXPECT_EQ(timeOf(path, Which::Access), UNIX_EPOCH);
}

TEST(EntryTimes, AFileOpenedWithOpenRefusesBothRoutesQuietly) {
    if (underWine()) GTEST_SKIP() << "Wine sets times through a handle without write access";
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    const std::string path = dir.path("a.bin");
    setTimes(path, UNIX_EPOCH + 5 * SECOND, UNIX_EPOCH + 5 * SECOND);

    // open() shares with readers only, so the run-time cannot open it for writing either.
    io::File file(path);
    file.open();
    EXPECT_NO_THROW(file.setModificationTime(0));
    // Reading still works through the open handle, and it shows the old time, so the setter gave
    // up without an exception and without a change.
    EXPECT_EQ(file.modificationTime(), 5u);
    file.close();
    EXPECT_EQ(timeOf(path, Which::Modification), UNIX_EPOCH + 5 * SECOND);
}

TEST(EntryTimes, MissingFilesGiveNothingAndSetNothing) {
    TempDir dir;
    io::File missing(dir.path("missing"));
    EXPECT_NO_THROW(missing.setCreationTime(100));
    EXPECT_NO_THROW(missing.setModificationTime(100));
    EXPECT_NO_THROW(missing.setAccessTime(100));
    // The getters in seconds return 0 when both routes fail, which cannot be told from a time of
    // exactly 1970-01-01; the file-time getters throw instead.
    EXPECT_EQ(missing.modificationTime(), 0u);
    EXPECT_EQ(missing.creationTime(), 0u);
    EXPECT_FALSE(missing.exists()) << "no setter creates the file";
}

#ifdef _WIN32
TEST(EntryTimes, CreationTimeThroughTheHandle) {
    if (underWine()) GTEST_SKIP() << "Wine keeps no settable creation time on a POSIX file system";
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    file.setCreationTime(86400);
    EXPECT_EQ(file.creationFileTime(), UNIX_EPOCH + 86400 * SECOND);
    file.close();
    // A new object without a handle reads the time back by path, after the first one has closed
    // the file.
    EXPECT_EQ(io::File(dir.path("a.bin")).creationTime(), 86400u);
}
#else
TEST(EntryTimes, TheHostCannotSetACreationTimeAndSaysSo) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    EXPECT_EQ(messageOf([&] { file.setCreationFileTime(UNIX_EPOCH); }, "I/O"),
              "cannot set the creation time of " + dir.path("a.bin"));
    EXPECT_NO_THROW(file.setCreationTime(0)) << "the seconds form gives up quietly";
    file.close();
}
#endif

TEST(EntryAttributes, AMissingFile) {
    TempDir dir;
    const std::string path = dir.path("missing");
    io::File missing(path);
    // All ones is the value Win32 gives for attributes it cannot read, INVALID_FILE_ATTRIBUTES,
    // and attributes() passes it on instead of throwing.
    EXPECT_EQ(missing.attributes(), 0xFFFFFFFFu);
    EXPECT_EQ(messageOf([&] { missing.isHidden(); }, "I/O"),
              "cannot get the attributes of " + path);
    // The message says "get" although this is a setter: changing one bit means reading the whole
    // mask first, and that read is what fails.
    EXPECT_EQ(messageOf([&] { missing.setReadOnly(true); }, "I/O"),
              "cannot get the attributes of " + path);
    EXPECT_NO_THROW(missing.setNormal());
    EXPECT_NO_THROW(missing.setAttributes(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(missing.exists());
}

TEST(EntryAttributes, ReadOnlyKeepsWritersOut) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "keep");
    const std::string path = dir.path("a.bin");
    io::File file(path);
    EXPECT_FALSE(file.isReadOnly());
    file.setReadOnly(true);
    EXPECT_TRUE(file.isReadOnly());
    EXPECT_TRUE(file.attributes() & FILE_ATTRIBUTE_READONLY);

    // A second object on the same path, because the attribute belongs to the file on disk and must
    // stop writers other than the object that set it.
    io::File writer(path);
    EXPECT_EQ(messageOf([&] { writer.unlink(); }, "I/O"),
              "io::File::unlink() cannot delete " + path);
    if (!underWine()) {
        EXPECT_EQ(messageOf([&] { writer.create(); }, "I/O"),
                  "io::File::create() cannot create " + path);
    }
    EXPECT_EQ(testsupport::readFile(dir.native() / "a.bin"), "keep");

    file.setAttributes(0);
    EXPECT_TRUE(file.isReadOnly()) << "a mask of 0 does nothing";
    file.setReadOnly(false);
    EXPECT_FALSE(file.isReadOnly());
    // The same call that failed above now succeeds, so the read-only bit alone was what stopped
    // it.
    EXPECT_NO_THROW(writer.unlink());
}

TEST(EntryAttributes, AFolderIsADirectory) {
    TempDir dir;
    io::File folder(dir.path());
    EXPECT_TRUE(folder.attributes() & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(folder.isHidden());
    EXPECT_FALSE(folder.isReadOnly());
}

#ifdef _WIN32
// Each row names one bit with its setter and getter. For the hidden row the mask starts at archive
// and system, 0x24, becomes 0x26 when the bit is set and must return to 0x24 when it is cleared.
TEST(EntryAttributes, EachBitIsSetAndClearedAloneWindowsOnly) {
    struct Bit {
        const char* name;
        DWORD mask;
        void (io::Entry::*set)(bool);
        bool (io::Entry::*get)() const;
        DWORD others;  // attributes the file has before, which must stay
    };
    // No row has `others` as 0, because setAttributes(0) does nothing and would leave the file
    // with the attributes it was created with.
    const Bit bits[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY, &io::Entry::setReadOnly, &io::Entry::isReadOnly,
         FILE_ATTRIBUTE_ARCHIVE},
        {"archive", FILE_ATTRIBUTE_ARCHIVE, &io::Entry::setArchive, &io::Entry::isArchive,
         FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM, &io::Entry::setSystem, &io::Entry::isSystem,
         FILE_ATTRIBUTE_ARCHIVE},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, &io::Entry::setHidden, &io::Entry::isHidden,
         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Bit& bit : bits) {
        SCOPED_TRACE(bit.name);
        // Wine reports the archive bit on every file and cannot clear it; Windows can.
        if (underWine() && bit.mask == FILE_ATTRIBUTE_ARCHIVE) continue;
        TempDir dir;
        writeFile(dir.native() / "a.bin", "x");
        io::File file(dir.path("a.bin"));
        file.setAttributes(bit.others);
        // An exact comparison, since the whole-mask setter replaces what the file had: in the
        // archive row this must drop the archive bit Windows gives a new file. Were the start
        // wrong, the later comparisons would mean nothing.
        ASSERT_EQ(file.attributes(), bit.others);
        (file.*bit.set)(true);
        EXPECT_TRUE((file.*bit.get)());
        EXPECT_EQ(file.attributes(), bit.others | bit.mask);
        (file.*bit.set)(false);
        EXPECT_FALSE((file.*bit.get)());
        EXPECT_EQ(file.attributes(), bit.others);
        // A failed EXPECT does not end the loop, so a bit may still be set here; it is dropped
        // before the temporary folder is removed.
        file.setNormal();
    }
}
#else
TEST(EntryAttributes, TheHostRefusesAttributesItCannotHold) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "x");
    const std::string path = dir.path("a.bin");
    io::File file(path);
    EXPECT_FALSE(file.isHidden());
    EXPECT_FALSE(file.isArchive());
    // Setting a single bit throws when the system cannot keep it, so a caller learns that the file
    // did not become hidden.
    EXPECT_EQ(messageOf([&] { file.setHidden(true); }, "I/O"),
              "cannot set the attributes of " + path);
    EXPECT_EQ(messageOf([&] { file.setSystem(true); }, "I/O"),
              "cannot set the attributes of " + path);
    EXPECT_EQ(messageOf([&] { file.setArchive(true); }, "I/O"),
              "cannot set the attributes of " + path);
    EXPECT_NO_THROW(file.setArchive(false)) << "clearing a bit it never holds is fine";
    // A file with no attribute bits is reported as FILE_ATTRIBUTE_NORMAL and not as 0, the Win32
    // convention, and the refused setters above have left nothing behind.
    EXPECT_EQ(file.attributes(), DWORD(FILE_ATTRIBUTE_NORMAL));
}
#endif

}  // namespace
