// io::File on the real file system: the same cases run on the host build (through the POSIX
// stand-in) and on the windows build under Wine, so the stand-in is held to what Win32 does.
#include "io/file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/io_exception.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include "platform/posix/faults.h"
#endif

namespace {

using testsupport::failureOf;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Drives io::File against real files in a fresh temporary folder and pins down what each operation
// does, leaves on disk and reports when it fails. A failing step is run inside failureOf, which
// turns what was thrown into a comparable value, and ioFailure builds the value expected from an
// enumerator and a message. Most tables of cases therefore hold just a class, a text and a lambda.
// Paths given to io::File come from dir.path, while the disk is prepared and checked through
// dir.native, so the class is not its own witness. The last tests, built on the host only, stage
// faults that stay armed until cleared.
enum class Thrown { Exception, Input, Output, NameTaken };

// The failure of the io::Exception class `thrown` with this message.
testsupport::Failure ioFailure(Thrown thrown, const std::string& message) {
    // The switch lists every enumerator and has no default, so a compiler that checks switches can
    // point at a new one left out. Exception only breaks, which leaves the final return as the one
    // for the base class and gives the function a value on every path.
    switch (thrown) {
        case Thrown::Input: return testsupport::failure<io::InputException>(message);
        case Thrown::Output: return testsupport::failure<io::OutputException>(message);
        case Thrown::NameTaken: return testsupport::failure<io::NameTakenException>(message);
        case Thrown::Exception: break;
    }
    return testsupport::failure<io::Exception>(message);
}

TEST(FilePath, OneTrailingBackslashIsRemovedAtConstruction) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // At most one backslash goes, whatever stands before it: two at the end leave one, a drive's
    // root shrinks to the bare "C:", and a lone backslash becomes the empty path. The empty path
    // itself must pass through unharmed.
    const Case cases[] = {
        {"C:\\dir\\", "C:\\dir"},
        {"C:\\", "C:"},
        {"dir\\\\", "dir\\"},
        {"C:\\dir\\a.txt", "C:\\dir\\a.txt"},
        {"", ""},
        {"\\", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io::File(c.given).path(), c.stored) << c.given;
    }
    EXPECT_EQ(io::File().path(), "");
}

TEST(FilePath, MessagesNameThePathWithoutItsTrailingBackslash) {
    TempDir dir;
    // The backslash is added by hand, so the expected message, built from the same
    // dir.path("missing") without it, differs from the given text by exactly that character.
    io::File file(dir.path("missing") + "\\");
    EXPECT_EQ(failureOf([&] { file.open(); }),
              ioFailure(Thrown::Input, "io::File::open() cannot open " + dir.path("missing")));
}

TEST(FilePath, OpenWithAPathStoresItAsGiven) {
    TempDir dir;
    io::File file;
    // A path passed to open() skips the trimming that the constructor does. Both the message and
    // the stored path keep the backslash, and the path is stored although the open fails.
    EXPECT_EQ(
        failureOf([&] { file.open(dir.path("missing") + "\\"); }),
        ioFailure(Thrown::Input, "io::File::open() cannot open " + dir.path("missing") + "\\"));
    EXPECT_EQ(file.path(), dir.path("missing") + "\\");
}

TEST(File, FailuresNameTheOperationAndThePath) {
    TempDir dir;
    const std::string missing = dir.path("missing.bin");
    // This path differs from the one the File is constructed with, so the create case also shows
    // that the message names the path given to the call.
    const std::string belowMissingFolder = dir.path("no such folder\\out.bin");
    char buffer[4] = {'a', 'b', 'c', 'd'};

    struct Case {
        const char* what;
        std::function<void(io::File&)> action;
        Thrown expectedClass;
        std::string expectedMessage;
    };
    // The class follows the direction of the work: open and read throw the input class, create and
    // write the output class, and tell, size and unlink the base class. Four of the cases fail
    // merely because the file was never opened.
    const std::vector<Case> cases = {
        {"open of a missing file", [](io::File& f) { f.open(); }, Thrown::Input,
         "io::File::open() cannot open " + missing},
        {"create below a missing folder", [&](io::File& f) { f.create(belowMissingFolder); },
         Thrown::Output, "io::File::create() cannot create " + belowMissingFolder},
        {"read from a closed file", [&](io::File& f) { f.read(buffer, 4); }, Thrown::Input,
         "io::File::read() cannot read from " + missing},
        {"write to a closed file", [&](io::File& f) { f.write(buffer, 4); }, Thrown::Output,
         "io::File::write() cannot write to " + missing},
        {"tell on a closed file", [](io::File& f) { f.tell(); }, Thrown::Exception,
         "io::File::tell() cannot get the position of " + missing},
        {"size of a closed file", [](io::File& f) { f.size(); }, Thrown::Exception,
         "io::File::size() cannot determine the size of " + missing},
        {"unlink of a missing file", [](io::File& f) { f.unlink(); }, Thrown::Exception,
         "io::File::unlink() cannot delete " + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh File that is closed from the start, so no case depends on the one
        // before it, and the isOpen check shows that a failed open or create left no handle
        // behind.
        io::File file(missing);
        EXPECT_EQ(failureOf([&] { c.action(file); }),
                  ioFailure(c.expectedClass, c.expectedMessage));
        EXPECT_FALSE(file.isOpen());
    }
}

// Each failure of a system call carries that call's last-error code, the reason the user is
// shown; a failure the code finds itself carries none.
TEST(File, FailuresCarryTheSystemsReason) {
    TempDir dir;
    writeFile(dir.native() / "there.bin", "x");
    // This file has to stay open until the loop is over: its handle is what turns the open of
    // held.bin into a sharing violation. Closed earlier, that open would succeed and the case
    // would have no failure to compare.
    io::File holder(dir.path("held.bin"));
    holder.create();
    struct Case {
        const char* what;
        std::function<void()> action;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"open of a missing file", [&] { io::File(dir.path("missing.bin")).open(); },
         ERROR_FILE_NOT_FOUND},
        {"create below a missing folder", [&] { io::File(dir.path("none\\a.bin")).create(); },
         ERROR_PATH_NOT_FOUND},
        {"new file where one exists", [&] { io::File().createNew(dir.path("there.bin")); },
         ERROR_FILE_EXISTS},
        {"open of a file being created", [&] { io::File(dir.path("held.bin")).open(); },
         ERROR_SHARING_VIOLATION},
        {"resize below the position",
         [&] {
             // After three bytes the position is 3, so a resize to 1 is refused by io::File's own
             // check. No system call has failed at that point, hence the expected NO_SYSTEM_ERROR.
             io::File file(dir.path("grown.bin"));
             file.create();
             file.write("abc", 3);
             file.resize(1);
         },
         generic::exception::NO_SYSTEM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::Failure failure = failureOf(c.action);
        EXPECT_EQ(failure.kind, "I/O") << failure;
        EXPECT_EQ(failure.systemError, c.expected) << failure;
    }
    holder.close();
}

TEST(File, CreateEmptiesAnExistingFileAndOpenReadsItBack) {
    TempDir dir;
    // The old text is longer than the new one on purpose. If create() merely overwrote, the file
    // would end up as "new contents that must go" and the comparison below would show it.
    writeFile(dir.native() / "a.bin", "old contents that must go");
    io::File out(dir.path("a.bin"));
    out.create();
    // Checked before anything is written, so the emptying is known to happen in create() itself.
    EXPECT_EQ(out.size(), 0u);
    out.write("new", 3);
    EXPECT_EQ(out.tell(), 3u);
    out.close();
    EXPECT_EQ(readFile(dir.native() / "a.bin"), "new");

    io::File in(dir.path("a.bin"));
    in.open();
    char buffer[8] = {};
    // Eight bytes are asked for and three exist: a read that meets the end returns the smaller
    // count and does not throw. The next read, already at the end, returns 0.
    EXPECT_EQ(in.read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "new");
    EXPECT_EQ(in.read(buffer, sizeof buffer), 0u) << "read at the end";
    in.close();
}

// createNew() takes a name only where nothing has it: not a file, not a folder, not a link,
// which is never followed, whether it points somewhere or nowhere. What had the name stays as
// it was, and so does whatever a link points at.
TEST(FileCreateNew, FailsAsATakenNameWhereverSomethingHasTheName) {
    enum class There { Nothing, File, Folder, LinkToNowhere, LinkToAFile, MissingFolder };
    struct Case {
        const char* what;
        There there;
        bool creates;
        Thrown thrown;
    };
    // The thrown column has no meaning in the row that creates. The last row separates the two
    // failures: with its folder missing, the name is not taken, so the plain output class is
    // expected.
    const Case cases[] = {
        {"a free name", There::Nothing, true, Thrown::Exception},
        {"a file", There::File, false, Thrown::NameTaken},
        {"a folder", There::Folder, false, Thrown::NameTaken},
        {"a link to nowhere", There::LinkToNowhere, false, Thrown::NameTaken},
        {"a link to a file", There::LinkToAFile, false, Thrown::NameTaken},
        {"below a missing folder", There::MissingFolder, false, Thrown::Output},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.native() / "dest");
        const std::filesystem::path name = dir.native() / "dest" / "a.bin";
        // The link's target lies outside "dest", one level up, which is why the links are made
        // with "../linked.bin": a relative target is resolved from the folder that holds the link.
        const std::filesystem::path linked = dir.native() / "linked.bin";
        switch (c.there) {
            case There::Nothing: break;
            case There::File: writeFile(name, "old"); break;
            case There::Folder: std::filesystem::create_directory(name); break;
            case There::LinkToNowhere: testsupport::makeSymlink("../linked.bin", name); break;
            case There::LinkToAFile:
                writeFile(linked, "linked");
                testsupport::makeSymlink("../linked.bin", name);
                break;
            case There::MissingFolder: break;
        }
        // The folder "missing" is never made, so for that case the path alone sets up the failure
        // and the switch has nothing to prepare.
        const std::string path =
            c.there == There::MissingFolder ? dir.path("missing\\a.bin") : dir.path("dest\\a.bin");
        io::File file;
        if (c.creates) {
            file.createNew(path);
            EXPECT_TRUE(file.isOpen());
            file.write("new", 3);
            file.close();
            EXPECT_EQ(readFile(name), "new");
        } else {
            // The message says create() although createNew() was called; both report under the
            // same operation name, and only the class tells a taken name apart.
            EXPECT_EQ(failureOf([&] { file.createNew(path); }),
                      ioFailure(c.thrown, "io::File::create() cannot create " + path));
            EXPECT_FALSE(file.isOpen());
        }
        // Holds for success and failure alike: the path is stored even when the name could not be
        // taken.
        EXPECT_EQ(file.path(), path);
        if (c.there == There::File) {
            EXPECT_EQ(readFile(name), "old");
        }
        // With a link to an existing file, its contents must be unchanged. In all other cases
        // linked.bin must not exist at all, which matters most for the link to nowhere, where
        // following the link would create it.
        if (c.there == There::LinkToAFile) {
            EXPECT_EQ(readFile(linked), "linked");
        } else {
            EXPECT_FALSE(std::filesystem::exists(linked)) << "written through the link";
        }
    }
}

// A path the system's calls cannot hold never reaches them: Wine's ANSI calls keep a 16-bit
// length and would act on the path cut there, here an existing file or a free name.
TEST(FileLimits, OverlongPathsFailWithoutTouchingTheNameTheyWouldBeCutTo) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "kept");
    // The two paths make the two kinds of damage visible. Cut short, the first would name a.bin,
    // which an unlink would remove; the second would name new.bin, which a create would bring into
    // being.
    const std::string onFile = testsupport::overlongPathCutTo(dir.path("a.bin"));
    const std::string onFreeName = testsupport::overlongPathCutTo(dir.path("new.bin"));
    struct Case {
        const char* what;
        std::string path;
        std::function<void(io::File&)> action;
        Thrown expectedClass;
        std::string expectedMessage;
    };
    const std::vector<Case> cases = {
        {"open", onFile, [](io::File& f) { f.open(); }, Thrown::Input,
         "io::File::open() cannot open " + onFile},
        {"unlink", onFile, [](io::File& f) { f.unlink(); }, Thrown::Exception,
         "io::File::unlink() cannot delete " + onFile},
        {"create", onFreeName, [](io::File& f) { f.create(); }, Thrown::Output,
         "io::File::create() cannot create " + onFreeName},
        {"createNew", onFreeName, [&](io::File& f) { f.createNew(onFreeName); }, Thrown::Output,
         "io::File::create() cannot create " + onFreeName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io::File file(c.path);
        EXPECT_EQ(failureOf([&] { c.action(file); }),
                  ioFailure(c.expectedClass, c.expectedMessage));
        EXPECT_FALSE(file.isOpen());
        // Both names are checked after every case, not once at the end, so the trace names the
        // operation that touched the disk.
        EXPECT_EQ(readFile(dir.native() / "a.bin"), "kept");
        EXPECT_FALSE(std::filesystem::exists(dir.native() / "new.bin"));
    }
}

TEST(File, ZeroCountsDoNothingEvenOnAClosedFile) {
    io::File file("never opened");
    char buffer[1] = {'x'};
    // The count is looked at before the handle: the same calls with a count of 4 on a closed file
    // throw, as the table of failures above shows. A null buffer is likewise passed over without
    // an error, even with a count of 5.
    EXPECT_EQ(file.read(buffer, 0), 0u);
    EXPECT_NO_THROW(file.write(buffer, 0));
    EXPECT_NO_THROW(file.write(nullptr, 5));
    EXPECT_NO_THROW(file.close());
    EXPECT_NO_THROW(file.resize(100)) << "resize of a closed file does nothing";
}

TEST(File, ResizeGrowsWithFillBytesFromTheCurrentPosition) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "0123456789");
    // Adopting a handle opened elsewhere, positioned at 4 of 10 bytes.
    HANDLE handle = CreateFileA(dir.path("a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SetFilePointer(handle, 4, nullptr, FILE_BEGIN), 4u);
    io::File adopted(handle, dir.path("a.bin"));

    // resize works from the current position, not from the file's size. At position 4 a resize to
    // 4 has nothing to fill, although the file is 10 bytes long.
    adopted.resize(4);
    EXPECT_EQ(adopted.tell(), 4u) << "resize to the current position writes nothing";
    // Going from 4 to 9 writes five fill bytes over "45678" and moves the position to 9. The size
    // stays 10, because the tenth byte was there already and is not cut off.
    adopted.resize(9);
    EXPECT_EQ(adopted.tell(), 9u);
    EXPECT_EQ(adopted.size(), 10u);
    // The position is now 9, so 8 lies behind it and is refused, even though the file would be no
    // longer for it. The operation's name appears twice in the expected text, and the comparison
    // is exact.
    EXPECT_EQ(failureOf([&] { adopted.resize(8); }),
              ioFailure(Thrown::Exception,
                        "io::File::resize() io::File::resize() cannot truncate its file"));
    adopted.close();
    // Bytes 0 to 3 and byte 9 are the original ones. The literal is split before the "9" because a
    // hex escape takes all the hex digits that follow it, and "\xBC9" would be read as one
    // oversized character.
    EXPECT_EQ(readFile(dir.native() / "a.bin"),
              "0123\xBC\xBC\xBC\xBC\xBC"
              "9");
}

TEST(File, CloseTwiceClosesOnce) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    // The raw handle is copied out while the file is open, so that the test can ask the system
    // about it later. Nothing may be opened between the close and that check, since a reused
    // handle value would make CloseHandle succeed on another object.
    HANDLE handle = file.handle();
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_NO_THROW(file.close());
    EXPECT_FALSE(CloseHandle(handle)) << "the handle is already closed";
}

TEST(File, UnlinkClosesAnOpenFileAndDeletesIt) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    file.write("abc", 3);
    // unlink() has to give up its own handle first: a file being created is shared with nobody,
    // and a delete would be refused for as long as that handle is open.
    file.unlink();
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.native() / "a.bin"));
}

TEST(File, AFileBeingCreatedIsSharedWithNobody) {
    TempDir dir;
    const std::string path = dir.path("a.bin");
    io::File writer(path);
    writer.create();

    io::File reader(path);
    // Reading, creating again and deleting are each tried through a separate File on the same
    // path. None of these holds a handle itself, so what refuses them is the writer's handle.
    EXPECT_EQ(failureOf([&] { reader.open(); }),
              ioFailure(Thrown::Input, "io::File::open() cannot open " + path));
    io::File second(path);
    EXPECT_EQ(failureOf([&] { second.create(); }),
              ioFailure(Thrown::Output, "io::File::create() cannot create " + path));
    io::File remover(path);
    EXPECT_EQ(failureOf([&] { remover.unlink(); }),
              ioFailure(Thrown::Exception, "io::File::unlink() cannot delete " + path));
    writer.close();

    // The same reader that failed above is used again: a refused open leaves the object fit for
    // another try.
    EXPECT_NO_THROW(reader.open()) << "free again once the writer is closed";
    reader.close();
}

TEST(File, AFileOpenForReadingIsSharedWithReadersOnly) {
    TempDir dir;
    const std::string path = dir.path("a.bin");
    writeFile(dir.native() / "a.bin", "contents");
    io::File first(path);
    first.open();

    io::File second(path);
    EXPECT_NO_THROW(second.open());
    second.close();
    io::File writer(path);
    // A second reader got in, but create() needs to write, which the first reader's sharing does
    // not grant. The refusal has to come before any emptying, which the contents checked at the
    // end confirm.
    EXPECT_EQ(failureOf([&] { writer.create(); }),
              ioFailure(Thrown::Output, "io::File::create() cannot create " + path));
    first.close();
    EXPECT_EQ(readFile(dir.native() / "a.bin"), "contents")
        << "the refused create must not have emptied the file";
}

TEST(File, AnAdoptedHandleIsReadAndClosedLikeAnOwnOne) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "xyz");
    HANDLE handle = CreateFileA(dir.path("a.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The File takes the handle over, ownership included, so from here on the test must not close
    // it. The CloseHandle at the end is expected to fail for that reason.
    io::File file(handle, dir.path("a.bin"));
    EXPECT_TRUE(file.isOpen());
    char buffer[3];
    EXPECT_EQ(file.read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    file.close();
    EXPECT_FALSE(CloseHandle(handle));
}

TEST(File, ExistsFollowsTheFileSystem) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    EXPECT_FALSE(file.exists());
    file.create();
    // Asked while the file is still open and shared with nobody: exists() does not need to be able
    // to open the file to find it.
    EXPECT_TRUE(file.exists());
    file.close();
    EXPECT_TRUE(io::File(dir.path()).exists()) << "a folder exists too";
}

#ifndef _WIN32
// Sizes are 32-bit values and all ones is the failure mark, so a file of exactly 0xFFFFFFFF
// bytes cannot be measured. (Host only: the POSIX file is sparse; NTFS would reserve 4 GiB.)
TEST(File, AFileOfFourGibibytesLessOneByteCannotBeMeasured) {
    TempDir dir;
    io::File file(dir.path("big.bin"));
    file.create();
    LONG high = 0;
    // With a high part given, the low part counts as unsigned, so this moves to 4294967295 and not
    // to -1. The value returned is the low half of the new position, which here looks just like
    // the failure mark; that SetEndOfFile then succeeds and size() fails is what the test builds
    // on.
    ASSERT_EQ(SetFilePointer(file.handle(), LONG(0xFFFFFFFF), &high, FILE_BEGIN), 0xFFFFFFFFu);
    ASSERT_TRUE(SetEndOfFile(file.handle()));
    EXPECT_EQ(failureOf([&] { file.size(); }),
              ioFailure(Thrown::Exception,
                        "io::File::size() cannot determine the size of " + dir.path("big.bin")));
    file.close();
}

// A write that the system reports as short, or that fails part-way, has lost data: both must
// end in the write failure naming the file. Only the stand-in can stage them.
class FileWriteFaults : public ::testing::TestWithParam<standin::WriteFault> {
protected:
    void TearDown() override { standin::clearFaults(); }
};

TEST_P(FileWriteFaults, AWriteThatDoesNotTakeEveryByteFails) {
    TempDir dir;
    io::File file(dir.path("a.bin"));
    file.create();
    // Armed after create(), with room for 5 bytes below this folder. "abc" uses 3 of them and
    // passes; "defgh" finds room for 2, so "de" lands on disk and the write must fail. The
    // repeated write finds no room left, which is why the file ends as "abcde".
    standin::injectWriteFault(GetParam(), 5, dir.path());
    file.write("abc", 3);
    EXPECT_EQ(failureOf([&] { file.write("defgh", 5); }),
              ioFailure(Thrown::Output, "io::File::write() cannot write to " + dir.path("a.bin")));
    // A short write is a full disk too: the user is told so.
    EXPECT_EQ(failureOf([&] { file.write("defgh", 5); }).systemError, ERROR_DISK_FULL);
    file.close();
    EXPECT_EQ(readFile(dir.native() / "a.bin"), "abcde");
}

// Both kinds run the same body with the same expectations: a caller cannot tell a write reported
// as short from one that fails outright.
INSTANTIATE_TEST_SUITE_P(Kinds, FileWriteFaults,
                         ::testing::Values(standin::WriteFault::ShortWrite,
                                           standin::WriteFault::DiskFull));

TEST(FileReadFaults, AFailingReadThrowsTheReadFailure) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "0123456789");
    io::File file(dir.path("a.bin"));
    file.open();
    // The fault comes after 4 of the 10 bytes. The second read is therefore nowhere near the end
    // of the file, and its failure cannot be confused with the short or zero count that the end
    // gives.
    standin::injectReadFault(4, dir.path());
    char buffer[10];
    EXPECT_EQ(file.read(buffer, 4), 4u);
    EXPECT_EQ(failureOf([&] { file.read(buffer, 4); }),
              ioFailure(Thrown::Input, "io::File::read() cannot read from " + dir.path("a.bin")));
    // A plain TEST has no fixture to disarm the fault, so it is done here.
    standin::clearFaults();
    file.close();
}
#endif

}  // namespace
