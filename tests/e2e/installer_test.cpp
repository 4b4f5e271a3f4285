// The installer job end to end under Wine, without a display: the stub waits for its RUN
// program and exits with its code, extracts into a private temporary folder that it removes
// afterwards (leaving the temporary folder as it was, and what the installer made elsewhere),
// also after a failure, and takes the run-time switches: silent (the failure on the console
// only), -d with blanks, "--" arguments quoted for the program, /?. Also %VAR% destinations,
// system tools, and an installer built by mksfx.exe.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_switches.h"
#include "app/error_message.h"
#include "app/resource_ids.h"
#include "app/start_up.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

std::string flags(unsigned value) {
    return std::string(1, static_cast<char>(value));
}

// Sets an environment variable of this process, which the stub and its program inherit, for
// the life of the object.
class Variable {
public:
    Variable(const char* name, const std::string& value) : name_(name) {
        char old[4096];
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
        if (length > 0 && length < sizeof old) old_ = std::string(old, length);
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~Variable() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What the probe noted: its current folder, its command line, then its arguments.
struct Record {
    std::string folder;
    std::string commandLine;
    std::vector<std::string> arguments;
};

// Names and bytes of everything under `root` (times left out: nothing may change at all).
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> names;
    for (const auto& [name, state] : e2e::readTree(root)) names[name] = state.bytes;
    return names;
}

// What a silent run writes for a damaged entry: the message box's words, in Windows lines.
const std::string CRC_FAILURE =
    std::string(app::ADVICE_DAMAGED) +
    "\r\n\r\nBad data exception: CRC mismatch in zip reader; data is invalid.\r\n";

// `text` with each line break as the console gets it.
std::string windowsLines(const std::string& text) {
    std::string lines;
    for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

class InstallerJob : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temporary);
        // Something of others in the temporary folder, named like the stub's own folders.
        fs::create_directories(temporary / "zipsfx-1-2");
        testsupport::writeFile(temporary / "zipsfx-1-2" / "theirs.txt", "theirs");
        testsupport::writeFile(temporary / "other.txt", "other");
    }

    fs::path dir(const std::string& name) {
        fs::path path = temp.native() / name;
        fs::create_directories(path);
        return path;
    }

    // The probe's record, or nothing when it did not run.
    std::optional<Record> recorded(unsigned seconds = 0) {
        if (!e2e::waitForFile(recordPath, seconds)) return std::nullopt;
        std::istringstream lines(testsupport::readFile(recordPath));
        Record record;
        std::getline(lines, record.folder);
        std::getline(lines, record.commandLine);
        for (std::string line; std::getline(lines, line);) record.arguments.push_back(line);
        return record;
    }

    fs::path makeInstaller(const std::vector<testzip::Entry>& entries,
                           const e2e::StubResources& resources,
                           const std::optional<std::string>& installer,
                           const std::optional<std::string>& overwrite = std::nullopt) {
        const fs::path executable = temp.native() / "installer.exe";
        e2e::makeMarkedExecutable(executable, testzip::build(entries), resources, installer,
                                  std::nullopt, overwrite);
        return executable;
    }

    testzip::Entry program(const std::string& name = "setup.exe") {
        return testzip::Entry(name, testsupport::readFile(e2e::installerProbePath()));
    }

    testsupport::TempDir temp;
    const fs::path temporary = temp.native() / "tmp";
    const fs::path recordPath = temp.native() / "record.txt";
    Variable record{"ZIPSFX_PROBE_RECORD", recordPath.string()};
    // The stub's temporary folder: GetTempPath answers TMP first.
    Variable tmp{"TMP", temporary.string()};
    Variable tempVariable{"TEMP", temporary.string()};
};

// With the wait flag the stub's exit code is the program's, whatever it is; without it 0 says
// only that the program was started.
TEST_F(InstallerJob, WaitPassesOnTheProgramsExitCode) {
    const fs::path destination = dir("dest");
    const fs::path waiting = makeInstaller(
        {program()},
        {e2e::destinationResource(4, destination.string()), e2e::runResource("setup.exe")},
        flags(INSTALLER_WAIT));
    for (int code : {0, 1, 2, 3, 7, 255, 1603}) {
        SCOPED_TRACE(code);
        fs::remove_all(destination);
        fs::create_directories(destination);
        fs::remove(recordPath);
        Variable exit("ZIPSFX_PROBE_EXIT", std::to_string(code));
        EXPECT_EQ(e2e::runProgram(waiting, "-q", temp.native()), code);
        // It had ended: its record is there at once.
        ASSERT_TRUE(recorded().has_value());
        EXPECT_EQ(recorded()->folder, destination.string());
    }

    fs::remove_all(destination);
    fs::create_directories(destination);
    fs::remove(recordPath);
    Variable exit("ZIPSFX_PROBE_EXIT", "7");
    const fs::path classic = makeInstaller(
        {program()},
        {e2e::destinationResource(4, destination.string()), e2e::runResource("setup.exe")},
        std::nullopt);
    EXPECT_EQ(e2e::runProgram(classic, "-q", temp.native()), 0);
    EXPECT_TRUE(recorded(60).has_value()) << "the program was not started";
}

// The program runs in a fresh folder of the temporary folder, with the archive's files; when
// it ends the folder is gone and the temporary folder is as it was, while what the program
// made elsewhere stays. Its exit code is the stub's.
TEST_F(InstallerJob, TemporaryFolderIsGoneAfterwardsAndNothingElseIsTouched) {
    const fs::path outside = temp.native() / "made by the installer.txt";
    Variable made("ZIPSFX_PROBE_OUTSIDE", outside.string());
    Variable exit("ZIPSFX_PROBE_EXIT", "5");
    const fs::path installer = makeInstaller(
        {program(), testzip::Entry("data/readme.txt", "read me"), testzip::Entry("empty/", "")},
        {std::nullopt, e2e::runResource("setup.exe")}, flags(INSTALLER_TEMP_FOLDER));
    const auto before = snapshot(temporary);
    const fs::path current = dir("current");
    EXPECT_EQ(e2e::runProgram(installer, "-q", current), 5);
    const std::optional<Record> ran = recorded();
    ASSERT_TRUE(ran.has_value()) << "the program did not run";
    const fs::path folder(ran->folder);
    EXPECT_EQ(folder.parent_path(), temporary);
    EXPECT_EQ(folder.filename().string().rfind("zipsfx-", 0), 0u) << ran->folder;
    EXPECT_EQ(ran->commandLine, "\"" + ran->folder + "\\setup.exe\"");
    EXPECT_FALSE(fs::exists(folder)) << "the private folder is left";
    EXPECT_EQ(snapshot(temporary), before);
    EXPECT_TRUE(fs::is_empty(current)) << "extracted into the current folder";
    EXPECT_EQ(testsupport::readFile(outside), "made by the installer");
}

// What the installer wrote into the private folder is not this run's to delete: it stays, and
// the folder with it; everything the archive put there goes.
TEST_F(InstallerJob, TemporaryFolderKeepsWhatTheInstallerLeftInIt) {
    Variable leave("ZIPSFX_PROBE_LEAVE", "install.log");
    const fs::path installer =
        makeInstaller({program(), testzip::Entry("data/readme.txt", "read me")},
                      {std::nullopt, e2e::runResource("setup.exe")}, flags(INSTALLER_TEMP_FOLDER));
    auto expected = snapshot(temporary);
    EXPECT_EQ(e2e::runProgram(installer, "-q", temp.native()), 0);
    const std::optional<Record> ran = recorded();
    ASSERT_TRUE(ran.has_value());
    const std::string folder = fs::path(ran->folder).filename().string();
    expected[folder + "/"] = "";
    expected[folder + "/install.log"] = "left by the installer";
    EXPECT_EQ(snapshot(temporary), expected);
}

// A failure in the middle of the extraction into the private folder leaves nothing there:
// the file written before the damaged one is removed with the folder, nothing is started,
// and the silent switch puts the failure on the console.
TEST_F(InstallerJob, FailureInTheTemporaryFolderLeavesNothing) {
    testzip::Entry damaged("readme.txt", "read me");
    damaged.crc = testzip::crc32(damaged.data) ^ 1u;
    const fs::path installer =
        makeInstaller({program(), testzip::Entry("docs/a.txt", "a"), damaged},
                      {std::nullopt, e2e::runResource("setup.exe")},
                      flags(INSTALLER_TEMP_FOLDER | INSTALLER_SWITCHES));
    const auto before = snapshot(temporary);
    const e2e::Outcome outcome = e2e::runCapturing(installer, "-s", temp.native());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.errorOutput, CRC_FAILURE);
    EXPECT_EQ(snapshot(temporary), before);
    EXPECT_FALSE(recorded().has_value()) << "the program was started";
}

// A program that the system refuses to start: the console says so with the system's own
// reason and number, the private folder is removed all the same, and the exit code is 2.
TEST_F(InstallerJob, ProgramThatCannotStartIsReportedWithTheSystemsReason) {
    const fs::path installer = makeInstaller({testzip::Entry("setup.exe", "not a program")},
                                             {std::nullopt, e2e::runResource("setup.exe")},
                                             flags(INSTALLER_TEMP_FOLDER | INSTALLER_SWITCHES));
    const auto before = snapshot(temporary);
    const e2e::Outcome outcome = e2e::runCapturing(installer, "-s", temp.native());
    EXPECT_EQ(outcome.exitCode, 2);
    const std::string& text = outcome.errorOutput;
    const std::string opening = std::string(app::ADVICE_RUN_AFTER) +
                                "\r\n\r\nRun-after command exception: cannot start " +
                                temporary.string() + "\\zipsfx-";
    EXPECT_EQ(text.substr(0, opening.size()), opening) << text;
    const std::string reason = ".\r\n\r\n";
    const std::size_t at = text.find("\\setup.exe" + reason);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string systemLine = text.substr(at + 10 + reason.size());
    // ERROR_BAD_EXE_FORMAT, with the system's words before it.
    const std::string number = " (system error 193)\r\n";
    ASSERT_GT(systemLine.size(), number.size()) << "no words of the system: " << text;
    EXPECT_EQ(systemLine.substr(systemLine.size() - number.size()), number) << text;
    EXPECT_EQ(snapshot(temporary), before);
}

// The silent switch shows no window, also for a failure: its text goes to the console the
// starter gave, the exit code tells the outcome, and nothing else is written. Without a
// display here, a message box could not be answered.
TEST_F(InstallerJob, SilentSwitchPutsEveryTextOnTheConsoleOnly) {
    const fs::path destination = dir("dest");
    testzip::Entry damaged("readme.txt", "read me");
    damaged.crc = testzip::crc32(damaged.data) ^ 1u;
    const e2e::StubResources resources{e2e::destinationResource(4, destination.string()),
                                       std::nullopt};
    const fs::path broken = temp.native() / "broken.exe";
    e2e::makeMarkedExecutable(broken, testzip::build({damaged}), resources,
                              flags(INSTALLER_SWITCHES));
    const fs::path good = temp.native() / "good.exe";
    e2e::makeMarkedExecutable(good, testzip::build({testzip::Entry("readme.txt", "read me")}),
                              resources, flags(INSTALLER_SWITCHES));
    const struct {
        const char* description;
        const fs::path& executable;
        const char* arguments;
        int exitCode;
        std::string console;
        bool extracted;
    } cases[] = {
        {"-s and a damaged archive", broken, "-s", 2, CRC_FAILURE, false},
        {"/S and a damaged archive", broken, "/S", 2, CRC_FAILURE, false},
        {"-d without its folder", good, "-s -d", 2,
         std::string(app::ADVICE_OTHER) + "\r\n\r\nCommand line exception: -d needs a folder.\r\n",
         false},
        {"/? silently", good, "-s /?", 0, windowsLines(app::SWITCHES_HELP) + "\r\n", false},
        {"a good archive says nothing", good, "-s", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(destination);
        fs::create_directories(destination);
        const e2e::Outcome outcome =
            e2e::runCapturing(c.executable, c.arguments, temp.native(), 120);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.errorOutput, c.console);
        const std::map<std::string, std::string> expected =
            c.extracted ? std::map<std::string, std::string>{{"readme.txt", "read me"}}
                        : std::map<std::string, std::string>();
        EXPECT_EQ(snapshot(destination), expected);
    }
}

// -d names the folder, blanks and a trailing backslash included, instead of the proposed one.
TEST_F(InstallerJob, DestinationSwitchTakesAQuotedPathWithBlanks) {
    const fs::path proposed = dir("proposed");
    const fs::path chosen = temp.native() / "chosen with blanks" / "and more";
    const fs::path installer = makeInstaller(
        {testzip::Entry("readme.txt", "read me")},
        {e2e::destinationResource(4, proposed.string()), std::nullopt}, flags(INSTALLER_SWITCHES));
    for (const std::string& form :
         {"\"" + chosen.string() + "\"", "\"" + chosen.string() + "\\\\\""}) {
        SCOPED_TRACE(form);
        fs::remove_all(chosen);
        EXPECT_EQ(e2e::runProgram(installer, "-q -d " + form, temp.native()), 0);
        EXPECT_EQ(testsupport::readFile(chosen / "readme.txt"), "read me");
        EXPECT_TRUE(fs::is_empty(proposed));
    }
}

// Long paths take the files, not the RUN command: CreateProcess takes its program and folder
// in no long form, so below a destination past 259 characters the files land, the program is
// not started, and the silent run says why on the console and ends with exit code 2. The same
// program below a destination that leaves the line within the limit starts there.
TEST_F(InstallerJob, RunCommandPastTheCreateProcessLimitSaysSoAfterTheFilesLand) {
    const fs::path installer =
        makeInstaller({program(), testzip::Entry("readme.txt", "read me")},
                      {std::nullopt, e2e::runResource("setup.exe")}, flags(INSTALLER_SWITCHES));
    std::string deep;
    while (temp.path().size() + deep.size() < 300) deep += "\\" + std::string(49, 'x');
    const fs::path tooLong = temp.native() / deep.substr(1);
    const e2e::Outcome outcome =
        e2e::runCapturing(installer, "-s -d \"" + tooLong.string() + "\"", temp.native(), 120);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.errorOutput,
              std::string(app::ADVICE_RUN_AFTER) +
                  "\r\n\r\nRun-after command exception: the destination and the command do not fit "
                  "in 259 characters.\r\n");
    EXPECT_EQ(testsupport::readFile(tooLong / "readme.txt"), "read me");
    EXPECT_TRUE(fs::exists(tooLong / "setup.exe"));
    EXPECT_FALSE(recorded(3).has_value()) << "the program was started";

    // The started program keeps the console handle it inherits: no output is caught here.
    const fs::path fits = temp.native() / "short";
    EXPECT_EQ(e2e::runProgram(installer, "-s -d \"" + fits.string() + "\"", temp.native()), 0);
    EXPECT_EQ(testsupport::readFile(fits / "readme.txt"), "read me");
    const std::optional<Record> ran = recorded(60);
    ASSERT_TRUE(ran.has_value()) << "the program was not started";
    EXPECT_EQ(ran->folder, fits.string());
}

// Arguments after "--" follow the RUN text's own, each quoted so that the program's run time
// splits them back as they were given.
TEST_F(InstallerJob, ArgumentsAfterTheDoubleDashReachTheProgramAsGiven) {
    const fs::path destination = dir("dest with blanks");
    const fs::path installer = makeInstaller(
        {program()},
        {e2e::destinationResource(4, destination.string()), e2e::runResource("setup.exe fixed")},
        flags(INSTALLER_SWITCHES | INSTALLER_WAIT));
    EXPECT_EQ(
        e2e::runProgram(
            installer,
            "-q -- \"a b\" \"say \\\"hi\\\"\" \"C:\\dir\\\\\" \"C:\\my dir\\\\\" plain -q \"\"",
            temp.native()),
        0);
    const std::optional<Record> ran = recorded();
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->commandLine,
              "\"" + (destination / "setup.exe").string() +
                  "\" fixed \"a b\" \"say \\\"hi\\\"\" C:\\dir\\ \"C:\\my dir\\\\\" plain -q \"\"");
    EXPECT_EQ(ran->arguments, (std::vector<std::string>{"fixed", "a b", "say \"hi\"", "C:\\dir\\",
                                                        "C:\\my dir\\", "plain", "-q", ""}));
}

// A tool of the system folder is started from there, in the destination, and waited for.
TEST_F(InstallerJob, SystemToolRunsFromTheSystemFolderInTheDestination) {
    const fs::path destination = dir("dest");
    const fs::path installer =
        makeInstaller({testzip::Entry("readme.txt", "read me")},
                      {e2e::destinationResource(4, destination.string()),
                       e2e::runResource("cmd /c copy readme.txt copied.txt >nul & exit 6")},
                      flags(INSTALLER_RUN_SYSTEM | INSTALLER_WAIT));
    EXPECT_EQ(e2e::runProgram(installer, "-q", temp.native()), 6);
    EXPECT_EQ(testsupport::readFile(destination / "copied.txt"), "read me");
}

// %NAME% in a literal destination is expanded when the installer job asks for it; a classic
// stub creates the folder as named.
TEST_F(InstallerJob, EnvironmentReferencesInTheDestinationAreExpanded) {
    const fs::path home = dir("home");
    Variable variable("ZIPSFX_E2E_HOME", home.string());
    const fs::path current = dir("current");
    for (bool expand : {true, false}) {
        SCOPED_TRACE(expand);
        const fs::path installer =
            makeInstaller({testzip::Entry("readme.txt", "read me")},
                          {e2e::destinationResource(4, "%ZIPSFX_E2E_HOME%\\Tool"), std::nullopt},
                          expand ? std::optional<std::string>(flags(INSTALLER_EXPAND_DESTINATION))
                                 : std::nullopt);
        EXPECT_EQ(e2e::runProgram(installer, "-q", current), 0);
        const fs::path expected = expand ? home / "Tool" : current / "%ZIPSFX_E2E_HOME%" / "Tool";
        EXPECT_EQ(testsupport::readFile(expected / "readme.txt"), "read me");
    }
}

// A reference that expands to nothing is refused before anything is made: an unset variable
// would be a folder named "%NAME%", an empty one would put the folder at the drive's root.
TEST_F(InstallerJob, EnvironmentReferencesThatExpandToNothingAreRefused) {
    const std::string leaf = "zipsfx-e2e-" + std::to_string(GetCurrentProcessId());
    const struct {
        const char* description;
        std::optional<std::string> value;  // nothing: not set
        const char* message;
    } cases[] = {
        {"an empty variable", std::string(), app::DESTINATION_VARIABLE_EMPTY},
        {"an unset variable", std::nullopt, app::DESTINATION_VARIABLE_NOT_SET},
    };
    const fs::path home = dir("home");
    Variable set("ZIPSFX_E2E_HOME", home.string());
    const fs::path current = dir("current");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Variable tested("ZIPSFX_E2E_NOTHING", c.value.value_or(std::string()));
        if (!c.value) SetEnvironmentVariableA("ZIPSFX_E2E_NOTHING", nullptr);
        const fs::path installer = makeInstaller(
            {testzip::Entry("readme.txt", "read me")},
            {e2e::destinationResource(4, "%ZIPSFX_E2E_HOME%%ZIPSFX_E2E_NOTHING%\\" + leaf),
             std::nullopt},
            flags(INSTALLER_EXPAND_DESTINATION | INSTALLER_SWITCHES));
        const e2e::Outcome outcome = e2e::runCapturing(installer, "-s", current);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.errorOutput, std::string(app::ADVICE_OTHER) +
                                           "\r\n\r\nDestination exception: " + c.message +
                                           "%ZIPSFX_E2E_NOTHING%.\r\n");
        EXPECT_TRUE(fs::is_empty(current)) << "made a folder in the current folder";
        EXPECT_TRUE(fs::is_empty(home)) << "made a folder in the variable's folder";
        EXPECT_FALSE(fs::exists(current.root_path() / leaf)) << "made a folder at the root";
    }
}

// A program that replaces a folder or a file the archive put into the private folder by a
// link to a folder outside, while the installer runs, gets nothing outside deleted: Wine
// shows a Unix link as what it points to, so the identity each name had when the extraction
// ended is what keeps the clean-up inside.
TEST_F(InstallerJob, TemporaryFolderCleanUpNeverFollowsAReplacedName) {
    const struct {
        const char* description;
        const char* swapped;  // a name in the private folder
        const char* target;   // a name in the outside folder
    } cases[] = {
        {"a folder swapped for a link to a folder", "data", ""},
        {"a file swapped for a link to a file", "notes.txt", "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path outside = dir(std::string("outside ") + c.swapped);
        // The names the archive has, and one more.
        testsupport::writeFile(outside / "readme.txt", "outside");
        testsupport::writeFile(outside / "notes.txt", "outside notes");
        testsupport::writeFile(outside / "extra.txt", "outside extra");
        const std::string target = (*c.target == 0 ? outside : outside / c.target).string();
        Variable swap("ZIPSFX_PROBE_SWAP", std::string(c.swapped) + "|" + target);
        fs::remove(recordPath);
        const fs::path installer = makeInstaller(
            {program(), testzip::Entry("data/readme.txt", "read me"),
             testzip::Entry("notes.txt", "notes")},
            {std::nullopt, e2e::runResource("setup.exe")}, flags(INSTALLER_TEMP_FOLDER));
        EXPECT_EQ(e2e::runProgram(installer, "-q", temp.native()), 0)
            << "the probe could not plant its link (93)";
        ASSERT_TRUE(recorded().has_value()) << "the program did not run";
        EXPECT_EQ(testsupport::readFile(outside / "readme.txt"), "outside");
        EXPECT_EQ(testsupport::readFile(outside / "notes.txt"), "outside notes");
        EXPECT_EQ(testsupport::readFile(outside / "extra.txt"), "outside extra");
        // The link is not this run's: it stays, and the folder with it.
        const fs::path folder(recorded()->folder);
        EXPECT_TRUE(fs::exists(folder / c.swapped));
        EXPECT_FALSE(fs::exists(folder / "setup.exe")) << "what was this run's stayed";
    }
}

// mksfx.exe's options make the same installer: private folder, switches, arguments, and the
// program's exit code.
TEST_F(InstallerJob, MksfxBuildsAnInstallerThatRunsInAPrivateFolder) {
    const fs::path input = dir("input");
    fs::copy_file(e2e::installerProbePath(), input / "setup.exe");
    testsupport::writeFile(input / "readme.txt", "read me");
    const fs::path output = temp.native() / "built.exe";
    ASSERT_EQ(e2e::runProgram(e2e::mksfxPath(),
                              "--run \"setup.exe /quiet\" --temp-folder --switches \"" +
                                  output.string() + "\" \"" + input.string() + "\"",
                              temp.native()),
              0);
    Variable exit("ZIPSFX_PROBE_EXIT", "4");
    const auto before = snapshot(temporary);
    EXPECT_EQ(e2e::runProgram(output, "-s -- \"x y\"", temp.native()), 4);
    const std::optional<Record> ran = recorded();
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->arguments, (std::vector<std::string>{"/quiet", "x y"}));
    EXPECT_EQ(fs::path(ran->folder).parent_path(), temporary);
    EXPECT_EQ(snapshot(temporary), before);
}

// The OVERWRITE resource's byte for each mode.
std::string overwrite(resources::OverwriteMode mode) {
    return std::string(1, static_cast<char>(mode));
}

// An installer whose program exits with the number in its exitcode.txt, the archive's next to
// it, so that its exit code tells which exitcode.txt it read; a data file beside them.
// `day` moves the entries' time after (or before) the first version's.
std::vector<testzip::Entry> versionOf(const std::string& exitCode, const std::string& data,
                                      int day) {
    std::vector<testzip::Entry> entries = {
        testzip::Entry("setup.exe", testsupport::readFile(e2e::installerProbePath())),
        testzip::Entry("exitcode.txt", exitCode), testzip::Entry("data/readme.txt", data)};
    // The program keeps its time: the same file in every version.
    for (std::size_t i = 1; i < entries.size(); ++i)
        entries[i].modDate = static_cast<std::uint16_t>(testzip::DOS_DATE + day);
    return entries;
}

// A second run into the folder of a first one: "never" (and no resource) leaves the old files
// and starts setup_1.exe, which reads the old exitcode.txt; "always" and "older" (for a newer
// archive) replace them, so the program reads the new one, and nothing numbered or temporary
// is left; "older" keeps the files when the archive's are older, and the kept program runs.
TEST_F(InstallerJob, SecondRunIntoAUsedFolderFollowsTheOverwriteMode) {
    using resources::OverwriteMode;
    const fs::path destination = temp.native() / "dest";
    Variable exitFile("ZIPSFX_PROBE_EXIT_FILE", "exitcode.txt");
    const std::optional<std::string> never;
    const struct {
        const char* description;
        std::optional<std::string> mode;
        int secondDay;  // the second archive's entries, in days after the first's
        int exitCode;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"no resource",
         never,
         1,
         5,
         {{"exitcode.txt", "5"},
          {"exitcode_1.txt", "7"},
          {"data/readme.txt", "old"},
          {"data_1/readme.txt", "new"}}},
        {"never",
         overwrite(OverwriteMode::Never),
         1,
         5,
         {{"exitcode.txt", "5"},
          {"exitcode_1.txt", "7"},
          {"data/readme.txt", "old"},
          {"data_1/readme.txt", "new"}}},
        {"always",
         overwrite(OverwriteMode::Always),
         -1,
         7,
         {{"exitcode.txt", "7"}, {"data/readme.txt", "new"}}},
        {"older, newer entries",
         overwrite(OverwriteMode::Older),
         1,
         7,
         {{"exitcode.txt", "7"}, {"data/readme.txt", "new"}}},
        {"older, older entries",
         overwrite(OverwriteMode::Older),
         -1,
         5,
         {{"exitcode.txt", "5"}, {"data/readme.txt", "old"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(destination);
        const e2e::StubResources resources{e2e::destinationResource(4, destination.string()),
                                           e2e::runResource("setup.exe")};
        const fs::path first = temp.native() / "first.exe";
        const fs::path second = temp.native() / "second.exe";
        e2e::makeMarkedExecutable(first, testzip::build(versionOf("5", "old", 0)), resources,
                                  flags(INSTALLER_WAIT | INSTALLER_SWITCHES), std::nullopt, c.mode);
        e2e::makeMarkedExecutable(second, testzip::build(versionOf("7", "new", c.secondDay)),
                                  resources, flags(INSTALLER_WAIT | INSTALLER_SWITCHES),
                                  std::nullopt, c.mode);
        ASSERT_EQ(e2e::runProgram(first, "-s", temp.native()), 5);
        EXPECT_EQ(e2e::runProgram(second, "-s", temp.native()), c.exitCode);
        auto found = snapshot(destination);
        found.erase("data/");
        found.erase("data_1/");
        // The program itself: one copy, or a numbered second one where nothing is replaced.
        EXPECT_EQ(found.erase("setup.exe"), 1u);
        EXPECT_EQ(found.erase("setup_1.exe"), c.files.count("exitcode_1.txt"));
        EXPECT_EQ(found, c.files);
    }
}

// A file that cannot be replaced (read-only, or open in another program without sharing its
// deletion) ends the run with a message that names it; the old file keeps its bytes and no
// temporary file is left beside it.
TEST_F(InstallerJob, FileThatCannotBeReplacedIsNamedAndKept) {
    const fs::path destination = dir("dest");
    const fs::path kept = destination / "exitcode.txt";
    const fs::path installer =
        makeInstaller({testzip::Entry("exitcode.txt", "new")},
                      {e2e::destinationResource(4, destination.string()), std::nullopt},
                      flags(INSTALLER_SWITCHES), overwrite(resources::OverwriteMode::Always));
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "in use");
        testsupport::writeFile(kept, "old");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (readOnly) {
            SetFileAttributesA(kept.string().c_str(), FILE_ATTRIBUTE_READONLY);
        } else {
            held = CreateFileA(kept.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const e2e::Outcome outcome = e2e::runCapturing(installer, "-s", temp.native());
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesA(kept.string().c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.errorOutput.find("cannot replace " + kept.string()), std::string::npos)
            << outcome.errorOutput;
        EXPECT_EQ(snapshot(destination),
                  (std::map<std::string, std::string>{{"exitcode.txt", "old"}}));
    }
}

// "ask" asks no question without windows: -q keeps every file, -y replaces every one.
TEST_F(InstallerJob, AskModeWithoutWindowsKeepsFilesAndYesReplacesThem) {
    const fs::path destination = dir("dest");
    const fs::path installer = makeInstaller(
        {testzip::Entry("readme.txt", "new"), testzip::Entry("notes.txt", "new notes")},
        {e2e::destinationResource(4, destination.string()), std::nullopt},
        flags(INSTALLER_SWITCHES), overwrite(resources::OverwriteMode::Ask));
    testsupport::writeFile(destination / "readme.txt", "old");
    EXPECT_EQ(e2e::runProgram(installer, "-q", temp.native()), 0);
    EXPECT_EQ(snapshot(destination), (std::map<std::string, std::string>{
                                         {"readme.txt", "old"}, {"notes.txt", "new notes"}}));
    testsupport::writeFile(destination / "notes.txt", "old notes");
    EXPECT_EQ(e2e::runProgram(installer, "-y", temp.native()), 0);
    EXPECT_EQ(snapshot(destination), (std::map<std::string, std::string>{
                                         {"readme.txt", "new"}, {"notes.txt", "new notes"}}));
}

// The switches of unattended runs never wait for a click: an unknown word is exit 2 with the
// usage on the console and nothing extracted; -l lists, -t tests (a damaged archive is exit 2),
// -x extracts without starting the program; /D=, -d and -o name the folder.
TEST_F(InstallerJob, UnattendedSwitchesDoWhatTheySayWithoutWindows) {
    const fs::path proposed = dir("proposed");
    const fs::path chosen = temp.native() / "chosen with blanks";
    const e2e::StubResources resources{e2e::destinationResource(4, proposed.string()),
                                       e2e::runResource("setup.exe")};
    const fs::path good = makeInstaller({program(), testzip::Entry("data/readme.txt", "read me")},
                                        resources, flags(INSTALLER_SWITCHES | INSTALLER_WAIT));
    testzip::Entry damaged("readme.txt", "read me");
    damaged.crc = testzip::crc32(damaged.data) ^ 1u;
    const fs::path broken = temp.native() / "broken.exe";
    e2e::makeMarkedExecutable(broken, testzip::build({damaged}), resources,
                              flags(INSTALLER_SWITCHES));
    const std::string usage = windowsLines(std::string(".\n\n") + app::SWITCHES_HELP) + "\r\n";
    const std::string programSize = std::to_string(fs::file_size(e2e::installerProbePath()));
    const std::map<std::string, std::string> nothing;
    const std::map<std::string, std::string> files{
        {"data/", ""},
        {"data/readme.txt", "read me"},
        {"setup.exe", testsupport::readFile(e2e::installerProbePath())}};
    const struct {
        const char* description;
        const fs::path& executable;
        std::string arguments;
        int exitCode;
        std::string console;  // empty: not compared
        const fs::path& folder;
        const std::map<std::string, std::string>& extracted;
        bool ran;
    } cases[] = {
        {"unknown word", good, "-x -s -z", 2, std::string(app::UNKNOWN_SWITCH) + "-z" + usage,
         proposed, nothing, false},
        {"lower-case /s and an unknown word", good, "/s extra", 2,
         std::string(app::UNKNOWN_SWITCH) + "extra" + usage, proposed, nothing, false},
        {"list", good, "-l -s", 0,
         "2 files:\r\n" + programSize + "  setup.exe\r\n7  data/readme.txt\r\n", proposed, nothing,
         false},
        {"test", good, "-s -t", 0,
         "No errors: every entry decoded with the right CRC-32 (2 "
         "entries).\r\n",
         proposed, nothing, false},
        {"test of a damaged archive", broken, "-t -s", 2, CRC_FAILURE, proposed, nothing, false},
        {"extract only", good, "-x -s", 0, "", proposed, files, false},
        {"NSIS", good, "/S /D=" + chosen.string(), 0, "", chosen, files, true},
        {"-d without a blank", good, "-s \"-d" + chosen.string() + "\"", 0, "", chosen, files,
         true},
        {"7-Zip", good, "-y \"-o" + chosen.string() + "\"", 0, "", chosen, files, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        fs::remove_all(proposed);
        fs::create_directories(proposed);
        fs::remove_all(chosen);
        fs::remove(recordPath);
        const e2e::Outcome outcome =
            e2e::runCapturing(c.executable, c.arguments, temp.native(), 120);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        if (!c.console.empty()) {
            EXPECT_EQ(outcome.errorOutput, c.console);
        }
        EXPECT_EQ(snapshot(c.folder), c.extracted);
        if (&c.folder != &proposed) {
            EXPECT_EQ(snapshot(proposed), nothing);
        }
        EXPECT_EQ(recorded().has_value(), c.ran);
    }
}

// --wait waits for the program's children too (a job object), with the program's exit code;
// the old wait (INSTALLER_WAIT alone, --wait-first) ends with the program. In the private
// folder, the child runs from the archive's program file: the folder goes once it has ended.
TEST_F(InstallerJob, WaitForAllWaitsForTheProgramsChildren) {
    const fs::path destination = dir("dest");
    const fs::path childDone = temp.native() / "child done.txt";
    Variable child("ZIPSFX_PROBE_CHILD", childDone.string());
    Variable exit("ZIPSFX_PROBE_EXIT", "7");
    const e2e::StubResources resources{e2e::destinationResource(4, destination.string()),
                                       e2e::runResource("setup.exe")};
    const fs::path all =
        makeInstaller({program()}, resources, flags(INSTALLER_WAIT | INSTALLER_WAIT_ALL));
    EXPECT_EQ(e2e::runProgram(all, "-q", temp.native()), 7);
    EXPECT_TRUE(fs::exists(childDone)) << "the stub ended before the program's child";

    fs::remove_all(destination);
    fs::create_directories(destination);
    fs::remove(childDone);
    const fs::path first = makeInstaller({program()}, resources, flags(INSTALLER_WAIT));
    EXPECT_EQ(e2e::runProgram(first, "-q", temp.native()), 7);
    EXPECT_FALSE(fs::exists(childDone)) << "the old wait waited for the child";
    EXPECT_TRUE(e2e::waitForFile(childDone, 30)) << "the child did not run";

    fs::remove(childDone);
    const fs::path privately = makeInstaller({program(), testzip::Entry("data/readme.txt", "x")},
                                             {std::nullopt, e2e::runResource("setup.exe")},
                                             flags(INSTALLER_TEMP_FOLDER | INSTALLER_WAIT_ALL));
    const auto before = snapshot(temporary);
    EXPECT_EQ(e2e::runProgram(privately, "-q", temp.native()), 7);
    EXPECT_TRUE(fs::exists(childDone));
    EXPECT_EQ(snapshot(temporary), before) << "the private folder is left";
}

}  // namespace
