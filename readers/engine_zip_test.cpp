// The engine with the real ZIP reader: decode lists the archive before it extracts, and with
// an empty destination the entries land beside the archive file. The archive was made with
// Info-ZIP zip 3.0 (stored entries "docs/a.txt", "b.txt" and the folder "docs/").

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/support/test_support.h"

namespace {

// Unpacks a small archive held as hex text and checks the result twice: by the order of the
// engine's notifications and by the files left on disk. The bytes go into a temporary folder, and
// handlers then append to one shared log passed as their user data. They must be connected before
// decode runs, or earlier events would leave no line. The log is compared whole, so a missing,
// extra or reordered event fails the test.
const char* const INFOZIP_STORED_ARCHIVE_HEX =
    "504b03040a00000000008318225020303a3606000000060000000a000000646f63732f612e74787468656c6c6f0a50"
    "4b"
    "03040a00000000008318225082ff72e40c0000000c00000005000000622e7478747365636f6e642066696c650a504b"
    "03"
    "040a00000000008318225000000000000000000000000005000000646f63732f504b01021e030a0000000000831822"
    "50"
    "20303a3606000000060000000a0000000000000000000000a48100000000646f63732f612e747874504b01021e030a"
    "00"
    "000000008318225082ff72e40c0000000c000000050000000000000000000000a4812e000000622e747874504b0102"
    "1e"
    "030a000000000083182250000000000000000000000000050000000000000000001000ed415d000000646f63732f50"
    "4b"
    "050600000000030003009e000000800000000000";

// Two digits make one byte, so "504b" gives "PK". An odd last digit is dropped, and a pair such as
// "zz" makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Comparing i + 1 avoids size() - 1, which would wrap around for empty text.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Every notification of interest appends one line to the log given as user data.
struct EventLog {
    std::vector<std::string> events;
};

// The cast is unchecked, so data must be the EventLog address given to connect.
EventLog& logOf(void* data) {
    return *static_cast<EventLog*>(data);
}

// The lambdas capture nothing and reach the log only through the pointer, so it must stay alive
// while the engine can still notify.
void connectLogging(engine5::Engine& engine, EventLog& log) {
    engine.scanStarted.connect([](void* d) { logOf(d).events.push_back("scanStarted"); }, &log);
    engine.fileListed.connect(
        [](std::uint32_t id, void* d) {
            logOf(d).events.push_back("fileListed " + std::to_string(id));
            return true;
        },
        &log);
    engine.folderListed.connect(
        [](std::uint32_t id, void* d) {
            logOf(d).events.push_back("folderListed " + std::to_string(id));
            return true;
        },
        &log);
    engine.scanFinished.connect([](void* d) { logOf(d).events.push_back("scanFinished"); }, &log);
    engine.decodeApproval.connect(
        [](void* d) {
            logOf(d).events.push_back("decodeApproval");
            return true;
        },
        &log);
    engine.decodeStarted.connect(
        [](std::uint32_t total, void* d) {
            logOf(d).events.push_back("decodeStarted " + std::to_string(total));
        },
        &log);
    engine.itemApproval.connect(
        [](std::uint32_t id, void* d) {
            logOf(d).events.push_back("itemApproval " + std::to_string(id));
            return true;
        },
        &log);
    engine.decodeFinished.connect([](void* d) { logOf(d).events.push_back("decodeFinished"); },
                                  &log);
}

TEST(EngineWithZipReader, DecodeListsFirstAndExtractsBesideTheArchive) {
    testsupport::TempDir folder;
    testsupport::writeFile(folder.native() / "archive.zip", fromHex(INFOZIP_STORED_ARCHIVE_HEX));

    engine5::Engine engine(engine5::createFormatReader);
    EventLog log;
    connectLogging(engine, log);
    engine.destination.set("");
    engine.open(folder.path("archive.zip"));
    engine.decode();
    // The checks below read engine properties after close, so their values have to survive it.
    engine.close();

    // Item ids are the local header offsets: 0, 46 and 93 (as listed by Python's zipfile).
    const std::vector<std::string> expected = {
        "scanStarted",     "fileListed 0",   "fileListed 46",    "folderListed 93",
        "scanFinished",    "decodeApproval", "decodeStarted 18", "itemApproval 0",
        "itemApproval 46", "decodeFinished"};
    // A 30-byte header, 10 of name and 6 of data put the second entry at 46; 30 + 5 + 12 more give
    // 93. The total of 18 is 6 + 12 bytes of contents. The folder is listed but gets no
    // itemApproval.
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(engine.destination.read(), folder.path() + "\\");
    // This file's entry precedes that of its folder, so creating "docs" cannot wait for the
    // folder's turn.
    EXPECT_EQ(testsupport::readFile(folder.native() / "docs" / "a.txt"), "hello\n");
    EXPECT_EQ(testsupport::readFile(folder.native() / "b.txt"), "second file\n");
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), engine.endPosition.read());
}

}  // namespace
