// The stub's windows under Xvfb, driven from this program in the same Wine session: the
// CONFIRMATION and DESTINATION dialogs (a root proposed as it is), Browse, the progress window
// and its Cancel (during a large file and during many small ones), the message box of a
// failure and of a RUN command that names no extracted program, the command lines that mean
// interactive mode, and a planted library that must not be loaded. At least one real mouse click
// and one real key press go through the X server (xdotool). A failing test leaves a screenshot
// beside the test log.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/destination_check.h"
#include "app/dialogs.h"
#include "app/error_message.h"
#include "app/resource_ids.h"
#include "io/path.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/window_driver.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

const char QUESTION[] =
    "This is a self-extracting Zip archive. Do you wish to continue and extract files?";

// A Deflate entry of `mebibytes` MiB of zero bytes. zlib compresses the first two MiB, each
// behind a sync flush, so that both end on a byte; every later MiB repeats the second's blocks,
// which decode to zeros wherever they stand behind other zeros. A long entry so costs the test
// no compression time.
testzip::Entry largeZeroEntry(const std::string& name, std::uint32_t mebibytes) {
    const std::string zeros(1 << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const auto compress = [&stream](const std::string& input, int flush) {
        std::string packed;
        char out[1 << 16];
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
        return packed;
    };
    std::string packed = compress(zeros, Z_SYNC_FLUSH);
    const std::string repeated = compress(zeros, Z_SYNC_FLUSH);
    for (std::uint32_t i = 1; i < mebibytes; ++i) packed += repeated;
    packed += compress(std::string(), Z_FINISH);
    deflateEnd(&stream);

    const uLong crcOfOne = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()),
                                 static_cast<uInt>(zeros.size()));
    uLong crc = crcOfOne;
    for (std::uint32_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, crcOfOne, 1 << 20);
    testzip::Entry entry(name, "", 8);
    entry.packed = packed;
    entry.crc = static_cast<std::uint32_t>(crc);
    entry.uncompressedSize = mebibytes << 20;  // below 4 GiB
    return entry;
}

// Long enough that the stub is still extracting it when a test has looked at the progress
// window and pressed Cancel: the stub inflates zeros at about 1 GB/s under Wine, so this
// lasts some three seconds (half a GiB once ended before a screenshot and the click).
constexpr std::uint32_t CANCELLED_RUN_MIB = 3072;

class GuiRun : public testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) {
            const auto* test = testing::UnitTest::GetInstance()->current_test_info();
            fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
            e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/" + test->name() + ".png");
        }
        child.reset();
    }

    fs::path dir(const std::string& name) {
        fs::path path = temp.native() / name;
        fs::create_directories(path);
        return path;
    }

    // Makes the marked executable and starts it with `arguments`.
    void start(const std::string& archive, const e2e::StubResources& resources,
               const std::string& arguments = "", const fs::path& folder = fs::path(),
               const std::optional<std::string>& installer = std::nullopt,
               const std::optional<std::string>& overwrite = std::nullopt) {
        const fs::path where = folder.empty() ? temp.native() : folder;
        executable = where / "sfx.exe";
        e2e::makeMarkedExecutable(executable, archive, resources, installer, std::nullopt,
                                  overwrite);
        child = std::make_unique<e2e::ChildProcess>(executable, arguments, where);
    }

    HWND confirmation(unsigned seconds = 60) {
        return e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, IDOK, ID_FOLDER_EDIT, seconds);
    }
    HWND destination(unsigned seconds = 60) {
        return e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, ID_FOLDER_EDIT, 0, seconds);
    }
    HWND progress(unsigned seconds = 60) {
        return e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, ID_ITEM_NAME, 0, seconds);
    }
    HWND messageBox(unsigned seconds) {
        return e2e::waitForDialog(child->id(), e2e::MESSAGE_BOX_CAPTION, 0, 0, seconds);
    }

    // Calls look() every tenth of a second while the stub runs, for at most `seconds` (the
    // wait that follows then fails and kills a stub that still runs).
    template <typename Look>
    void whileRunning(unsigned seconds, Look look) {
        for (unsigned i = 0; i < seconds * 10 && child->running(); ++i) {
            look();
            Sleep(100);
        }
    }

    // Starts an archive that proposes `proposal`, presses OK in CONFIRMATION and answers the
    // DESTINATION dialog (null when either did not come).
    HWND destinationAfterConfirming(const fs::path& proposal) {
        start(testzip::build({testzip::Entry("a.txt", "alpha")}),
              {e2e::destinationResource(4, proposal.string()), std::nullopt});
        HWND asked = confirmation();
        if (asked == nullptr) return nullptr;
        e2e::pressButton(asked, IDOK);
        return destination();
    }

    // Shows `shown` in the DESTINATION dialog `where`, opens the folder browser, answers it
    // with `button` once it has selected its starting folder, and returns the folder the
    // dialog shows then.
    std::string browseFrom(HWND where, const std::string& shown, int button) {
        e2e::setControlText(where, ID_FOLDER_EDIT, shown);
        e2e::pressButton(where, ID_BROWSE_BUTTON);
        HWND browser = e2e::waitForDialog(child->id(), nullptr, IDCANCEL, ID_FOLDER_EDIT, 60);
        if (browser == nullptr) {
            ADD_FAILURE() << "no folder browser";
            return std::string();
        }
        EXPECT_EQ(e2e::staticText(browser), "Select destination folder:");
        Sleep(1000);
        e2e::pressButton(browser, button);
        EXPECT_TRUE(e2e::waitUntilClosed(browser, 30));
        Sleep(500);
        return e2e::controlText(where, ID_FOLDER_EDIT);
    }

    // Answers the question whether to make the missing `folder` with `button` (IDYES, IDNO).
    void answerCreateQuestion(const fs::path& folder, int button) {
        HWND box = messageBox(60);
        ASSERT_NE(box, nullptr) << "no question whether to make " << folder.string();
        // The driver reads a static's text in the ANSI code page: an ASCII name reads whole.
        const std::string name = folder.u8string();
        if (std::all_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x7f; })) {
            EXPECT_EQ(e2e::staticText(box), std::string(app::DESTINATION_CREATE_BEFORE) + name +
                                                app::DESTINATION_CREATE_AFTER);
        }
        e2e::pressButton(box, button);
        EXPECT_TRUE(e2e::waitUntilClosed(box, 30));
    }

    // Presses OK in CONFIRMATION and in DESTINATION.
    void acceptBothDialogs() {
        HWND asked = confirmation();
        ASSERT_NE(asked, nullptr) << "no CONFIRMATION dialog";
        e2e::pressButton(asked, IDOK);
        HWND where = destination();
        ASSERT_NE(where, nullptr) << "no DESTINATION dialog";
        e2e::pressButton(where, IDOK);
    }

    testsupport::TempDir temp;
    fs::path executable;
    std::unique_ptr<e2e::ChildProcess> child;
};

TEST_F(GuiRun, ConfirmationCancelEndsWithExit1BeforeTheDestinationDialog) {
    const fs::path out = dir("out");
    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, out.string()), std::nullopt});
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(e2e::staticText(asked), QUESTION);
    EXPECT_EQ(e2e::controlText(asked, IDCANCEL), "Cancel");
    e2e::clickWithMouse(asked, IDCANCEL);
    bool destinationShown = false;
    whileRunning(60, [&] {
        if (destination(0) != nullptr) destinationShown = true;
    });
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_FALSE(destinationShown);
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(GuiRun, ConfirmationOkThenTypedFolderIsWhereFilesGoAndWhereRunStarts) {
    const fs::path proposal = dir("proposal");
    const fs::path typed = dir("typed folder");
    start(
        testzip::build(
            {testzip::Entry("run_target.exe", testsupport::readFile(e2e::runTargetPath()))}),
        {e2e::destinationResource(4, proposal.string()), e2e::runResource("run_target.exe typed")});
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr);
    e2e::clickWithMouse(asked, IDOK);
    HWND where = destination();
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(e2e::controlText(where, ID_FOLDER_EDIT), proposal.string());
    EXPECT_EQ(e2e::focusedControl(where), GetDlgItem(where, ID_FOLDER_EDIT))
        << "the folder edit has no focus";
    EXPECT_EQ(e2e::controlText(where, ID_EXTRACT_TO_LABEL), "Extract to:");
    EXPECT_EQ(e2e::controlText(where, ID_BROWSE_BUTTON), "&Browse");
    e2e::setControlText(where, ID_FOLDER_EDIT, typed.string());
    // OK is the default button: a real Return key press accepts the dialog.
    SetForegroundWindow(where);
    e2e::pressKey("Return");
    EXPECT_EQ(child->wait(120), 0);
    EXPECT_TRUE(fs::exists(typed / "run_target.exe"));
    EXPECT_TRUE(fs::is_empty(proposal));
    ASSERT_TRUE(e2e::waitForFile(typed / "ran.txt", 60)) << "the RUN command did not start";
    EXPECT_EQ(testsupport::readFile(typed / "ran.txt"),
              "\"" + (typed / "run_target.exe").string() + "\" typed");
}

// A cancelled browser leaves what the user typed, twice over.
TEST_F(GuiRun, BrowseCancelledKeepsTheTypedText) {
    const fs::path proposal = dir("proposal");
    HWND where = destinationAfterConfirming(proposal);
    ASSERT_NE(where, nullptr);
    const struct {
        const char* description;
        std::string typed;
    } steps[] = {
        {"a folder that does not exist", "C:\\typed but not confirmed"},
        {"another text after the first", "D:\\second try"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.description);
        EXPECT_EQ(browseFrom(where, step.typed, IDCANCEL), step.typed);
    }
    e2e::pressButton(where, IDCANCEL);
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_TRUE(fs::is_empty(proposal));
}

// The browser opens at the shown folder, or at the nearest existing folder above a new one:
// its OK, pressed at once, answers that folder.
TEST_F(GuiRun, BrowserOpensAtTheShownFolderOrTheNearestOneAbove) {
    const fs::path existing = dir("existing folder");
    HWND where = destinationAfterConfirming(existing / "New Tool");
    ASSERT_NE(where, nullptr);
    const struct {
        const char* description;
        std::string shown;
    } cases[] = {
        {"an existing folder", existing.string()},
        {"the proposed folder, not made yet", (existing / "New Tool").string()},
        {"an existing folder again", existing.string()},
        {"two new levels", (existing / "a" / "b").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(browseFrom(where, c.shown, IDOK), existing.string());
    }
    e2e::pressButton(where, IDCANCEL);
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_TRUE(fs::is_empty(existing));
}

TEST_F(GuiRun, ProgressShowsTheFileAndTheBarAndCancelLeavesNoPartialFile) {
    const fs::path out = dir("out");
    start(testzip::build({largeZeroEntry("large.bin", CANCELLED_RUN_MIB)}),
          {e2e::destinationResource(4, out.string()), std::nullopt});
    acceptBothDialogs();
    HWND window = progress();
    ASSERT_NE(window, nullptr) << "no progress window";
    EXPECT_EQ(e2e::controlText(window, ID_EXTRACTING_LABEL), "Extracting:");
    EXPECT_FALSE(e2e::controlText(window, ID_PUBLISHER_NOTICE).empty());
    HWND bar = GetDlgItem(GetDlgItem(window, ID_BAR_PLACE), ID_PROGRESS_BAR);
    ASSERT_NE(bar, nullptr) << "no bar inside its placeholder";
    std::string item;
    LRESULT position = 0;
    for (int i = 0; i < 300 && child->running() && (item.empty() || position == 0); ++i) {
        item = e2e::controlText(window, ID_ITEM_NAME);
        position = SendMessageA(bar, PBM_GETPOS, 0, 0);
        Sleep(20);
    }
    EXPECT_EQ(item, (out / "large.bin").string());
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 100) << "the extraction ended before Cancel could be pressed";
    e2e::clickWithMouse(window, IDCANCEL);
    bool messageShown = false;
    whileRunning(120, [&] {
        if (messageBox(0) != nullptr) messageShown = true;
    });
    EXPECT_EQ(child->wait(120), 1);
    EXPECT_FALSE(messageShown);
    EXPECT_FALSE(fs::exists(out / "large.bin")) << "a partly written file was left";
}

// A proposal, a typed folder and an entry's name with Czech, Cyrillic, Japanese and emoji
// letters show whole in the dialog and the progress window, and the files go where they say.
TEST_F(GuiRun, FoldersAndNamesWithAnyLettersShowAndWork) {
    const fs::path proposal = temp.native() / fs::u8path(u8"Návrh 日本語");
    const fs::path typed = temp.native() / fs::u8path(u8"Папка Žluťoučká 😀");
    const std::string name = u8"大きなファイル.bin";
    testzip::Entry large = largeZeroEntry(name, 256);
    large.flags = 0x0800;  // the name is UTF-8
    start(testzip::build({large}),
          {e2e::destinationResource(4, proposal.u8string()), std::nullopt});
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr);
    e2e::pressButton(asked, IDOK);
    HWND where = destination();
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(e2e::controlText(where, ID_FOLDER_EDIT), proposal.u8string());
    e2e::setControlText(where, ID_FOLDER_EDIT, typed.u8string());
    e2e::pressButton(where, IDOK);
    answerCreateQuestion(typed, IDYES);
    HWND window = progress();
    ASSERT_NE(window, nullptr) << "no progress window";
    std::string item;
    whileRunning(120, [&] {
        if (item.empty()) item = e2e::controlText(window, ID_ITEM_NAME);
    });
    EXPECT_EQ(child->wait(120), 0);
    // The folders may give way in the middle of a long path; the name shows whole.
    const std::string shownName = "\\" + name;
    ASSERT_GE(item.size(), shownName.size()) << item;
    EXPECT_EQ(item.substr(item.size() - shownName.size()), shownName) << item;
    EXPECT_EQ(item.substr(0, 3), typed.u8string().substr(0, 3)) << item;
    EXPECT_EQ(fs::file_size(typed / fs::u8path(name)), 256u << 20);
    EXPECT_FALSE(fs::exists(proposal));
}

// The folder edit takes the limit of output paths and not a unit more: typing at the limit
// is refused there, not cut when the dialog closes. A folder past the classic 259 characters
// is taken whole at OK, and the files land in it.
TEST_F(GuiRun, DestinationEditTakesTheLimitAndOkKeepsTheWholeFolder) {
    const fs::path proposal = dir("proposal");
    HWND where = destinationAfterConfirming(proposal);
    ASSERT_NE(where, nullptr);
    // One unit below the limit; a set text is not held to it, only what the user types.
    const std::string almost = "C:\\" + std::string(io::Path::MAX_OUTPUT_PATH - 4, 'd');
    e2e::setControlText(where, ID_FOLDER_EDIT, almost);
    SetForegroundWindow(where);
    e2e::clickWithMouse(where, ID_FOLDER_EDIT);
    e2e::pressKey("End");
    e2e::pressKey("x");
    e2e::pressKey("y");
    Sleep(1000);
    const std::string typed = e2e::controlText(where, ID_FOLDER_EDIT);
    EXPECT_EQ(typed.size(), io::Path::MAX_OUTPUT_PATH);
    EXPECT_EQ(typed, almost + "x") << "the last unit was refused, or one more was taken";

    std::string deep;
    while (temp.path().size() + deep.size() < 300) deep += "\\" + std::string(49, 'f');
    const fs::path chosen = temp.native() / deep.substr(1);
    e2e::setControlText(where, ID_FOLDER_EDIT, chosen.string());
    e2e::pressButton(where, IDOK);
    answerCreateQuestion(chosen, IDYES);
    EXPECT_EQ(child->wait(120), 0);
    EXPECT_EQ(testsupport::readFile(chosen / "a.txt"), "alpha");
    EXPECT_TRUE(fs::is_empty(proposal));
}

// A destination too long for the item name's control: the folders give way in the middle and
// the file's name stays whole.
TEST_F(GuiRun, LongDestinationIsShortenedInTheMiddleAndKeepsTheFileName) {
    fs::path out = temp.native();
    for (int i = 0; i < 4; ++i)
        out /= "a rather long folder name for a payload " + std::to_string(i);
    fs::create_directories(out);
    start(testzip::build({largeZeroEntry("large.bin", CANCELLED_RUN_MIB)}),
          {e2e::destinationResource(4, out.string()), std::nullopt});
    acceptBothDialogs();
    HWND window = progress();
    ASSERT_NE(window, nullptr) << "no progress window";
    std::string item;
    for (int i = 0; i < 300 && child->running() && item.empty(); ++i) {
        item = e2e::controlText(window, ID_ITEM_NAME);
        Sleep(20);
    }
    const std::string whole = (out / "large.bin").string();
    const std::string name = "...\\large.bin";
    ASSERT_GT(item.size(), name.size()) << item;
    EXPECT_EQ(item.substr(item.size() - name.size()), name) << item;
    EXPECT_EQ(item.substr(0, 3), whole.substr(0, 3)) << item;
    EXPECT_LT(item.size(), whole.size());
    fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
    e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/progress-long-path.png");
    e2e::clickWithMouse(window, IDCANCEL);
    // The screenshot takes seconds, in which an unloaded machine may finish the entry: this test
    // is about the shortened name, so either end is right (Cancel has tests of its own).
    const int exitCode = child->wait(120);
    EXPECT_TRUE(exitCode == 1 || exitCode == 0) << exitCode;
}

// 20,000 files of a few bytes each: none reports progress of its own, so the window must be
// kept live between entries for Cancel, the close box or Alt+F4 to be heard at all.
TEST_F(GuiRun, CancelDuringManySmallFilesEndsWithExit1AndStartsNothing) {
    constexpr int FILES = 20000;
    std::vector<testzip::Entry> entries{
        testzip::Entry("run_target.exe", testsupport::readFile(e2e::runTargetPath()))};
    for (int i = 0; i < FILES; ++i)
        entries.emplace_back("f/" + std::to_string(i) + ".txt", "small");
    const std::string archive = testzip::build(entries);
    struct Way {
        const char* description;
        void (*cancel)(HWND window);
    };
    const Way ways[] = {
        {"the Cancel button clicked", [](HWND window) { e2e::clickWithMouse(window, IDCANCEL); }},
        {"Alt+F4 pressed",
         [](HWND window) {
             SetForegroundWindow(window);
             e2e::pressKey("alt+F4");
         }},
    };
    int run = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.description);
        const fs::path out = dir("out" + std::to_string(run++));
        start(archive,
              {e2e::destinationResource(4, out.string()), e2e::runResource("run_target.exe")});
        acceptBothDialogs();
        HWND window = progress();
        ASSERT_NE(window, nullptr) << "no progress window";
        way.cancel(window);
        bool messageShown = false;
        whileRunning(120, [&] {
            if (messageBox(0) != nullptr) messageShown = true;
        });
        EXPECT_EQ(child->wait(60), 1);
        EXPECT_FALSE(messageShown);
        EXPECT_FALSE(e2e::waitForFile(out / "ran.txt", 3)) << "the RUN command was started";
        int extracted = 0;
        if (fs::is_directory(out / "f")) {
            for (const auto& file : fs::directory_iterator(out / "f"))
                extracted += file.is_regular_file();
        }
        EXPECT_LT(extracted, FILES) << "every file was extracted";
    }
}

// The installer job's private folder: after CONFIRMATION no DESTINATION dialog, and Cancel in
// the progress window leaves the temporary folder as it was.
TEST_F(GuiRun, CancelInThePrivateTemporaryFolderLeavesNothing) {
    std::vector<testzip::Entry> entries{
        testzip::Entry("run_target.exe", testsupport::readFile(e2e::runTargetPath()))};
    for (int i = 0; i < 20000; ++i)
        entries.emplace_back("f/" + std::to_string(i) + ".txt", "small");
    const fs::path temporary = dir("tmp");
    testsupport::writeFile(temporary / "other.txt", "other");
    // The stub inherits TMP, which GetTempPath answers first; this process keeps its own.
    char saved[MAX_PATH] = "";
    const DWORD savedLength = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
    SetEnvironmentVariableA("TMP", temporary.string().c_str());
    start(testzip::build(entries), {std::nullopt, e2e::runResource("run_target.exe")}, "",
          fs::path(), std::string(1, static_cast<char>(INSTALLER_TEMP_FOLDER)));
    SetEnvironmentVariableA("TMP", savedLength > 0 && savedLength < MAX_PATH ? saved : nullptr);
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr) << "no CONFIRMATION dialog";
    e2e::pressButton(asked, IDOK);
    // A DESTINATION dialog would hold the stub before its progress window.
    HWND window = progress();
    ASSERT_NE(window, nullptr) << "no progress window";
    e2e::clickWithMouse(window, IDCANCEL);
    bool messageShown = false;
    whileRunning(120, [&] {
        if (messageBox(0) != nullptr) messageShown = true;
    });
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_FALSE(messageShown);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporary))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.txt"});
}

TEST_F(GuiRun, RunCommandNamingNoExtractedProgramShowsWhyAndEndsWithExit2) {
    const fs::path out = dir("out");
    testsupport::writeFile(out / "setup.exe", testsupport::readFile(e2e::runTargetPath()));
    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, out.string()), e2e::runResource("setup.exe /S")});
    acceptBothDialogs();
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(e2e::staticText(box),
              std::string(app::ADVICE_RUN_AFTER) +
                  "\n\nRun-after command exception: the program to run was not "
                  "extracted by this archive: setup.exe /S.");
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
    EXPECT_FALSE(e2e::waitForFile(out / "ran.txt", 3)) << "the file that was there before ran";
}

TEST_F(GuiRun, RootDestinationIsProposedWithItsBackslash) {
    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, "C:\\"), std::nullopt});
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr);
    e2e::pressButton(asked, IDOK);
    HWND where = destination();
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(e2e::controlText(where, ID_FOLDER_EDIT), "C:\\");
    e2e::pressButton(where, IDCANCEL);
    EXPECT_EQ(child->wait(60), 1);
}

TEST_F(GuiRun, CrcMismatchShowsTheMessageBoxAndEndsWithExit2) {
    const fs::path out = dir("out");
    testzip::Entry damaged("a.txt", "alpha");
    damaged.crc = testzip::crc32("alpha") ^ 1u;
    start(testzip::build({damaged}), {e2e::destinationResource(4, out.string()), std::nullopt});
    acceptBothDialogs();
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(e2e::staticText(box),
              std::string(app::ADVICE_DAMAGED) +
                  "\n\nBad data exception: CRC mismatch in zip reader; data is invalid.");
    EXPECT_TRUE(e2e::hasIconControl(box)) << "the message box shows no icon";
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
}

// The PASSWORD dialog comes after the destination, before the first encrypted entry: a wrong
// password is asked for again (the label says so), the right one extracts every file; Cancel
// ends the run with exit code 1 and leaves nothing. A classic quiet run has no one to ask:
// its message box says a password is needed, exit code 2.
TEST_F(GuiRun, PasswordDialogAsksAgainAfterAWrongPasswordAndCancelStops) {
    const fs::path archives = e2e::fromUnix(ZIPSFX_E2E_ENCRYPTED_ARCHIVES);
    const std::string archive = testsupport::readFile(archives / "aes256.zip");
    const fs::path out = dir("out");
    // The folder entry comes first, unencrypted: no file is written before the password.
    const auto noFile = [](const fs::path& root) {
        for (const auto& item : e2e::readTree(root))
            if (item.first.back() != '/') return false;
        return true;
    };
    const auto password = [this](unsigned seconds) {
        return e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, ID_PASSWORD_EDIT, 0, seconds);
    };

    start(archive, {e2e::destinationResource(4, out.string()), std::nullopt});
    acceptBothDialogs();
    HWND asked = password(60);
    ASSERT_NE(asked, nullptr) << "no PASSWORD dialog";
    EXPECT_EQ(e2e::controlText(asked, ID_PASSWORD_LABEL), "Password of the encrypted files:");
    e2e::setControlText(asked, ID_PASSWORD_EDIT, "WRONG");
    e2e::pressButton(asked, IDOK);
    ASSERT_TRUE(e2e::waitUntilClosed(asked, 30));
    asked = password(60);
    ASSERT_NE(asked, nullptr) << "the wrong password was not asked for again";
    EXPECT_EQ(e2e::controlText(asked, ID_PASSWORD_LABEL), app::PASSWORD_AGAIN_LABEL);
    EXPECT_TRUE(noFile(out)) << "a file came before the right password";
    e2e::setControlText(asked, ID_PASSWORD_EDIT, "SECRET");
    e2e::pressButton(asked, IDOK);
    EXPECT_EQ(child->wait(120), 0);
    std::map<std::string, std::string> expected;
    for (const auto& [name, state] : e2e::readTree(archives / "files"))
        expected[name] = state.bytes;
    std::map<std::string, std::string> extracted;
    for (const auto& [name, state] : e2e::readTree(out)) extracted[name] = state.bytes;
    EXPECT_EQ(extracted, expected);

    const fs::path cancelled = dir("cancelled");
    start(archive, {e2e::destinationResource(4, cancelled.string()), std::nullopt});
    acceptBothDialogs();
    asked = password(60);
    ASSERT_NE(asked, nullptr) << "no PASSWORD dialog";
    e2e::pressButton(asked, IDCANCEL);
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_TRUE(noFile(cancelled));

    const fs::path quiet = dir("quiet");
    start(archive, {e2e::destinationResource(4, quiet.string()), std::nullopt}, "-q");
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(e2e::staticText(box),
              std::string(app::ADVICE_PASSWORD) +
                  "\n\nPassword exception: a password is needed for the encrypted entries in "
                  "zip reader.");
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
    EXPECT_TRUE(noFile(quiet));
}

// The archive's title, when it has one, is the message box's caption too; a quiet run shows
// the box all the same.
TEST_F(GuiRun, MessageBoxTakesTheArchivesTitle) {
    const struct {
        const char* description;
        std::optional<std::string> title;
        const char* caption;
    } cases[] = {
        {"a classic archive", std::nullopt, e2e::MESSAGE_BOX_CAPTION},
        {"an archive with a title", std::string("Tools 2.0 setup\0", 16), "Tools 2.0 setup"},
        {"an empty title", std::string(1, '\0'), e2e::MESSAGE_BOX_CAPTION},
    };
    testzip::Entry damaged("a.txt", "alpha");
    damaged.crc = testzip::crc32("alpha") ^ 1u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path out = dir("out");
        executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable, testzip::build({damaged}),
                                  {e2e::destinationResource(4, out.string()), std::nullopt},
                                  std::nullopt, c.title);
        child = std::make_unique<e2e::ChildProcess>(executable, "-q", temp.native());
        HWND box = e2e::waitForDialog(child->id(), c.caption, 0, 0, 120);
        ASSERT_NE(box, nullptr) << "no message box captioned " << c.caption;
        EXPECT_EQ(e2e::staticText(box),
                  std::string(app::ADVICE_DAMAGED) +
                      "\n\nBad data exception: CRC mismatch in zip reader; data is invalid.");
        e2e::pressButton(box, IDOK);
        EXPECT_EQ(child->wait(60), 2);
    }
}

// A download cut short is reported at once: no question first, no folder made.
TEST_F(GuiRun, TruncatedArchiveIsReportedBeforeAnyQuestion) {
    const fs::path out = dir("out");
    const fs::path below = out / "new folder";
    std::string archive =
        testzip::build({testzip::Entry("a.txt", "alpha"), testzip::Entry("b.txt", "beta")});
    archive.resize(archive.size() - 30);
    start(archive, {e2e::destinationResource(4, below.string()), std::nullopt});
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(confirmation(0), nullptr) << "a question came first";
    EXPECT_EQ(e2e::staticText(box),
              std::string(app::ADVICE_DAMAGED) +
                  "\n\nBad format exception: cannot locate the central directory in zip reader.");
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
    EXPECT_FALSE(fs::exists(below));
}

// A destination that cannot be made: the advice, the exception's text and the system's words.
// (The DESTINATION window asks before it makes a folder, and says itself why it cannot; a
// quiet run makes it at once.)
TEST_F(GuiRun, DestinationThatCannotBeMadeShowsTheSystemsReason) {
    const fs::path out = dir("out");
    testsupport::writeFile(out / "blocker", "a file where a folder should be");
    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, (out / "blocker" / "sub").string()), std::nullopt}, "-q");
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    const std::string text = e2e::staticText(box);
    const std::string exceptionText =
        "\n\nOutput exception: cannot create (directory) " + (out / "blocker").string() + ".\n\n";
    EXPECT_EQ(text.substr(0, text.find("\n\n")), app::ADVICE_CANNOT_WRITE) << text;
    const std::size_t at = text.find(exceptionText);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string systemLine = text.substr(at + exceptionText.size());
    const std::string number = "(system error 183)";
    ASSERT_GT(systemLine.size(), number.size() + 1) << "no words of the system: " << text;
    EXPECT_EQ(systemLine.substr(systemLine.size() - number.size()), number) << text;
    fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
    e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/message-box.png");
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
}

// The silent switch writes on the console the words the message box shows for the same
// failure: the advice, the exception's text and the system's own words, in Windows lines.
TEST_F(GuiRun, SilentRunWritesWhatTheMessageBoxShows) {
    const fs::path out = dir("out");
    testsupport::writeFile(out / "blocker", "a file where a folder should be");
    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, (out / "blocker" / "sub").string()), std::nullopt}, "-q",
          fs::path(), std::string(1, static_cast<char>(INSTALLER_SWITCHES)));
    HWND box = messageBox(120);
    ASSERT_NE(box, nullptr) << "no message box";
    const std::string shown = e2e::staticText(box);
    e2e::pressButton(box, IDOK);
    EXPECT_EQ(child->wait(60), 2);
    ASSERT_NE(shown.find("(system error 183)"), std::string::npos) << "no system error: " << shown;

    const e2e::Outcome silent = e2e::runCapturing(executable, "-s", temp.native(), 120);
    EXPECT_EQ(silent.exitCode, 2);
    std::string expected;
    for (char c : shown) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(silent.errorOutput, expected + "\r\n");
}

TEST_F(GuiRun, OnlyTheExactQuietSwitchLeavesTheDialogsOut) {
    // Blanks around "-q" are quiet too (batch files and "x.exe -q & echo" pass "-q ").
    for (const char* arguments : {"-Q", "/q", "-q x"}) {
        SCOPED_TRACE(arguments);
        start(testzip::build({testzip::Entry("a.txt", "alpha")}),
              {e2e::destinationResource(4, dir("out").string()), std::nullopt}, arguments);
        HWND asked = confirmation();
        EXPECT_NE(asked, nullptr) << "no CONFIRMATION dialog";
        if (asked != nullptr) e2e::pressButton(asked, IDCANCEL);
        EXPECT_EQ(child->wait(60), 1);
    }
}

// The user's display scale for programs started from now on (HKCU\\Control Panel\\Desktop
// LogPixels, 96 being 100 %), put back as it was when the object goes.
class DisplayScale {
public:
    explicit DisplayScale(DWORD logPixels) {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr);
        DWORD size = sizeof saved_;
        hadValue_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&saved_), &size) == ERROR_SUCCESS;
        RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&logPixels),
                       sizeof logPixels);
    }
    ~DisplayScale() {
        if (hadValue_) {
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                           sizeof saved_);
        } else {
            RegDeleteValueA(key_, "LogPixels");
        }
        RegCloseKey(key_);
    }
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

private:
    HKEY key_ = nullptr;
    DWORD saved_ = 0;
    bool hadValue_ = false;
};

// At 100 % and at 200 % the own title shows and the long prompt is cut nowhere: the text's
// control lies inside the dialog's client area and above the buttons, and at 200 % the dialog
// has grown with the scale. The pictures show whether every line is readable.
TEST_F(GuiRun, OwnTitleAndALongPromptMadeByMksfxShowInFullAtTwoScales) {
    const fs::path payload = dir("payload");
    testsupport::writeFile(payload / "a.txt", "alpha");
    const std::string title = "Example Tools 2.0 setup";
    std::string prompt = "Example Tools 2.0 will be copied to the folder you choose next.";
    for (int i = 0; i < 5; ++i)
        prompt +=
            " Please close every program that uses Example Tools before you go on, then press OK.";
    executable = temp.native() / "long prompt.exe";
    ASSERT_EQ(e2e::runProgram(e2e::fromUnix(ZIPSFX_E2E_MKSFX),
                              "--title \"" + title + "\" --prompt \"" + prompt +
                                  "\" --destination \"" + dir("out").string() + "\" \"" +
                                  executable.string() + "\" \"" + payload.string() + "\"",
                              temp.native()),
              0);
    struct Scale {
        DWORD logPixels;
        const char* picture;
    };
    long widthAt100 = 0;
    for (const Scale scale :
         {Scale{96, "long-prompt-100.png"}, Scale{192, "long-prompt-200.png"}}) {
        SCOPED_TRACE(scale.picture);
        const DisplayScale display(scale.logPixels);
        child = std::make_unique<e2e::ChildProcess>(executable, "", temp.native());
        HWND asked = e2e::waitForDialog(child->id(), title.c_str(), IDOK, ID_FOLDER_EDIT, 60);
        ASSERT_NE(asked, nullptr) << "no CONFIRMATION dialog with the new title";
        EXPECT_EQ(e2e::staticText(asked), prompt);
        HWND question = FindWindowExA(asked, nullptr, "Static", nullptr);
        ASSERT_NE(question, nullptr);
        RECT text{}, ok{}, client{};
        GetWindowRect(question, &text);
        GetWindowRect(GetDlgItem(asked, IDOK), &ok);
        GetClientRect(asked, &client);
        MapWindowPoints(asked, nullptr, reinterpret_cast<POINT*>(&client), 2);
        EXPECT_GE(text.left, client.left);
        EXPECT_GE(text.top, client.top);
        EXPECT_LE(text.right, client.right);
        EXPECT_LE(text.bottom, ok.top);
        EXPECT_LE(ok.bottom, client.bottom);
        const long lineHeight = 13 * static_cast<long>(scale.logPixels) / 96;
        EXPECT_GT(text.bottom - text.top, 4 * lineHeight)
            << "the text was given fewer than five lines";
        if (scale.logPixels == 96) widthAt100 = client.right - client.left;
        if (scale.logPixels == 192) {
            EXPECT_GE(client.right - client.left, widthAt100 * 3 / 2) << "not scaled";
        }
        fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
        e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/" + scale.picture);
        e2e::pressButton(asked, IDCANCEL);
        EXPECT_EQ(child->wait(60), 1);
    }
}

TEST_F(GuiRun, LibraryPlantedBesideTheStubIsNotLoaded) {
    const fs::path downloads = dir("downloads");
    const fs::path out = dir("out");
    // with-xvfb has Wine prefer a shell32.dll from the program's folder, as Windows would for
    // a name it does not keep among its known libraries.
    fs::copy_file(e2e::canaryPath(), downloads / "shell32.dll");

    // The control: a program that imports the library at link time picks the planted copy.
    fs::copy_file(e2e::fromUnix(ZIPSFX_E2E_CANARY_PROBE), downloads / "probe.exe");
    e2e::runProgram(downloads / "probe.exe", "", downloads);
    const bool probeLoadedIt = fs::exists(downloads / "canary-loaded.txt");
    fs::remove(downloads / "canary-loaded.txt");

    start(testzip::build({testzip::Entry("a.txt", "alpha")}),
          {e2e::destinationResource(4, out.string()), std::nullopt}, "", downloads);
    HWND asked = confirmation();
    ASSERT_NE(asked, nullptr);
    e2e::pressButton(asked, IDOK);
    HWND where = destination();
    ASSERT_NE(where, nullptr);
    // Browse loads the shell library.
    e2e::pressButton(where, ID_BROWSE_BUTTON);
    HWND browser = e2e::waitForDialog(child->id(), nullptr, IDCANCEL, ID_FOLDER_EDIT, 60);
    if (browser != nullptr) e2e::pressButton(browser, IDCANCEL);
    e2e::waitUntilClosed(browser, 30);
    e2e::pressButton(where, IDOK);
    EXPECT_EQ(child->wait(120), 0);
    EXPECT_TRUE(probeLoadedIt) << "the canary is not picked up even by a careless program";
    EXPECT_FALSE(fs::exists(downloads / "canary-loaded.txt"))
        << "the stub loaded the planted library";
    EXPECT_EQ(testsupport::readFile(out / "a.txt"), "alpha");
}

// With --overwrite ask, each file that exists is a question naming it and both times: Yes
// replaces it, No keeps it, Yes to all replaces it and every later one without asking; Cancel
// ends the run with exit code 1 and keeps the file.
TEST_F(GuiRun, OverwriteQuestionAnswersEachFileAndCancelStops) {
    const fs::path out = dir("out");
    std::vector<testzip::Entry> entries;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        testsupport::writeFile(out / name, "old");
        entries.emplace_back(name, "new");
    }
    const std::string ask(1, static_cast<char>(resources::OverwriteMode::Ask));
    start(testzip::build(entries), {e2e::destinationResource(4, out.string()), std::nullopt}, "",
          fs::path(), std::nullopt, ask);
    acceptBothDialogs();
    for (const auto& [name, button] : std::vector<std::pair<std::string, int>>{
             {"a.txt", IDYES}, {"b.txt", IDNO}, {"c.txt", ID_YES_TO_ALL}}) {
        SCOPED_TRACE(name);
        HWND question = e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, ID_YES_TO_ALL, 0, 60);
        if (question == nullptr) {
            const int code = child->wait(60);
            std::string files;
            for (const auto& [n, state] : e2e::readTree(out)) files += n + "=" + state.bytes + " ";
            FAIL() << "no question; exit code " << code << "; " << files;
        }
        const std::string text = e2e::controlText(question, ID_OVERWRITE_TEXT);
        EXPECT_EQ(text.rfind(std::string("The file\n") + (out / name).string() +
                                 "\nexists already (modified 20",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("Replace it with the archive's file (modified 2021-06-15 "),
                  std::string::npos)
            << text;
        if (name == "a.txt")
            e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/overwrite.png");
        e2e::pressButton(question, button);
        ASSERT_TRUE(e2e::waitUntilClosed(question, 30));
    }
    EXPECT_EQ(child->wait(60), 0);
    std::map<std::string, std::string> found;
    for (const auto& [name, state] : e2e::readTree(out)) found[name] = state.bytes;
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {"a.txt", "new"}, {"b.txt", "old"}, {"c.txt", "new"}, {"d.txt", "new"}}));

    testsupport::writeFile(out / "a.txt", "old");
    start(testzip::build(entries), {e2e::destinationResource(4, out.string()), std::nullopt}, "",
          fs::path(), std::nullopt, ask);
    acceptBothDialogs();
    HWND question = e2e::waitForDialog(child->id(), e2e::DIALOG_CAPTION, ID_YES_TO_ALL, 0, 60);
    ASSERT_NE(question, nullptr) << "no question";
    e2e::pressButton(question, IDCANCEL);
    EXPECT_EQ(child->wait(60), 1);
    EXPECT_EQ(testsupport::readFile(out / "a.txt"), "old");
}

}  // namespace

// An archive made by mksfx with a licence (and a finish message): the licence window shows the
// text in Windows lines before the destination is asked for; Cancel ends the run with exit 1
// and nothing written, "I agree" goes on to the destination and the extraction, after which
// the finish message comes in a box with the archive's title.
TEST_F(GuiRun, LicenceCancelStopsBeforeAnythingAndIAgreeExtractsThenTheFinishMessage) {
    const fs::path payload = dir("payload");
    testsupport::writeFile(payload / "a.txt", "alpha");
    const fs::path licence = temp.native() / "licence.txt";
    testsupport::writeFile(licence, u8"Example licence \u2014 terms\nLine two\r\nLast line\n");
    const std::string shown = u8"Example licence \u2014 terms\r\nLine two\r\nLast line\r\n";
    const std::string title = "Example Tools setup";
    const std::string finish = "Example Tools is ready.";
    const struct {
        const char* description;
        int button;
    } cases[] = {{"Cancel", IDCANCEL}, {"I agree", IDOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path out = dir(std::string("out ") + c.description);
        executable = temp.native() / "licensed.exe";
        ASSERT_EQ(e2e::runProgram(e2e::fromUnix(ZIPSFX_E2E_MKSFX),
                                  "--no-confirm --title \"" + title + "\" --license \"" +
                                      licence.string() + "\" --finish-message \"" + finish +
                                      "\" --destination \"" + out.string() + "\" \"" +
                                      executable.string() + "\" \"" + payload.string() + "\"",
                                  temp.native()),
                  0);
        child = std::make_unique<e2e::ChildProcess>(executable, "", temp.native());
        HWND window = e2e::waitForDialog(child->id(), title.c_str(), ID_LICENSE_TEXT, 0, 60);
        ASSERT_NE(window, nullptr) << "no licence window";
        EXPECT_EQ(e2e::controlText(window, ID_LICENSE_TEXT), shown);
        EXPECT_EQ(e2e::controlText(window, IDOK), "I agree");
        EXPECT_EQ(e2e::controlText(window, IDCANCEL), "Cancel");
        EXPECT_EQ(GetWindowLongW(GetDlgItem(window, ID_LICENSE_TEXT), GWL_STYLE) &
                      (ES_MULTILINE | ES_READONLY | WS_VSCROLL),
                  ES_MULTILINE | ES_READONLY | WS_VSCROLL);
        EXPECT_EQ(e2e::waitForDialog(child->id(), title.c_str(), ID_FOLDER_EDIT, 0, 0), nullptr)
            << "the destination came before the licence";
        if (c.button == IDOK) {
            fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
            e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/licence.png");
        }
        e2e::pressButton(window, c.button);
        if (c.button == IDCANCEL) {
            bool destinationShown = false;
            whileRunning(60, [&] {
                if (e2e::waitForDialog(child->id(), title.c_str(), ID_FOLDER_EDIT, 0, 0) != nullptr)
                    destinationShown = true;
            });
            EXPECT_EQ(child->wait(60), 1);
            EXPECT_FALSE(destinationShown);
            EXPECT_TRUE(fs::is_empty(out));
            continue;
        }
        HWND where = e2e::waitForDialog(child->id(), title.c_str(), ID_FOLDER_EDIT, 0, 60);
        ASSERT_NE(where, nullptr) << "no destination window after I agree";
        e2e::pressButton(where, IDOK);
        HWND box = e2e::waitForDialog(child->id(), title.c_str(), IDOK, ID_FOLDER_EDIT, 120);
        ASSERT_NE(box, nullptr) << "no finish message";
        EXPECT_EQ(e2e::staticText(box), finish);
        EXPECT_EQ(testsupport::readFile(out / "a.txt"), "alpha") << "shown before the extraction";
        e2e::pressButton(box, IDOK);
        EXPECT_EQ(child->wait(60), 0);
    }
    // A quiet run accepts the licence and shows no finish message: nothing waits for a click.
    fs::remove_all(dir("out I agree"));
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native(), 60), 0);
    EXPECT_EQ(testsupport::readFile(dir("out I agree") / "a.txt"), "alpha");
}

// The destination window checks the folder at OK: a file and an empty box are refused with the
// reason in a box, the window stays open with the text selected; a missing folder is made only
// after Yes (No keeps the window open and makes nothing), and the files go into it.
TEST_F(GuiRun, DestinationRefusesWhatCannotTakeTheFilesAndMakesAFolderOnlyAfterYes) {
    const fs::path proposal = dir("proposal");
    const fs::path file = temp.native() / "notes.txt";
    testsupport::writeFile(file, "a file, not a folder");
    HWND where = destinationAfterConfirming(proposal);
    ASSERT_NE(where, nullptr);
    const struct {
        const char* description;
        std::string typed;
        std::string reason;
    } refusals[] = {
        {"a file", file.string(), app::DESTINATION_IS_FILE + file.string()},
        {"an empty box", "", app::DESTINATION_EMPTY},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.description);
        e2e::setControlText(where, ID_FOLDER_EDIT, c.typed);
        e2e::pressButton(where, IDOK);
        HWND box = messageBox(60);
        ASSERT_NE(box, nullptr) << "no reason given";
        EXPECT_EQ(e2e::staticText(box), c.reason);
        EXPECT_TRUE(e2e::hasIconControl(box));
        if (c.typed == file.string()) {
            fs::create_directories(e2e::fromUnix(ZIPSFX_E2E_SCREENSHOTS));
            e2e::saveScreenshot(std::string(ZIPSFX_E2E_SCREENSHOTS) + "/destination-refused.png");
        }
        e2e::pressButton(box, IDOK);
        ASSERT_TRUE(e2e::waitUntilClosed(box, 30));
        Sleep(500);
        ASSERT_TRUE(IsWindow(where)) << "the destination window closed";
        EXPECT_TRUE(child->running());
        EXPECT_EQ(e2e::controlText(where, ID_FOLDER_EDIT), c.typed);
        const auto selection =
            static_cast<DWORD>(SendMessageW(GetDlgItem(where, ID_FOLDER_EDIT), EM_GETSEL, 0, 0));
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), c.typed.size()) << "the text is not selected";
    }

    const fs::path created = temp.native() / "new folder" / "deeper";
    e2e::setControlText(where, ID_FOLDER_EDIT, created.string());
    e2e::pressButton(where, IDOK);
    answerCreateQuestion(created, IDNO);
    Sleep(500);
    ASSERT_TRUE(IsWindow(where)) << "No closed the destination window";
    EXPECT_FALSE(fs::exists(temp.native() / "new folder"));
    e2e::pressButton(where, IDOK);
    answerCreateQuestion(created, IDYES);
    EXPECT_EQ(child->wait(120), 0);
    EXPECT_EQ(testsupport::readFile(created / "a.txt"), "alpha");
    EXPECT_TRUE(fs::is_empty(proposal));
}
