#pragma once
// The entry function's work: quiet or interactive mode from the command line, the two dialogs,
// the default destination from the DESTINATION resource, the extraction run, the run-after
// command from the RUN resource, and the process exit code for every outcome.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/path.h"
#include "platform/win32.h"

namespace engine5 {
class Engine;
}

namespace app {

class ExtractedFiles;

const char* const QUIET_SWITCH = "-q";
// The message boxes' caption, unless the archive has a title of its own (TITLE_DATA).
const char* const ERROR_CAPTION = "Self-extracting archive";
// The caption of every message box: the archive's own title (mksfx --title) when it has one,
// else ERROR_CAPTION.
std::string messageCaption();

enum ExitCode : int {
    EXIT_EXTRACTED = 0,
    EXIT_STOPPED = 1,     // a stop request: Cancel, or a handler answered stop
    EXIT_FAILED = 2,      // a member of the exception family, shown in the message box
    EXIT_UNEXPECTED = 3,  // anything else; nothing is shown
};

// Quiet mode only for "-q", with or without blanks and tabs around it: no other spelling, no
// further arguments.
bool isQuietCommandLine(const char* commandTail);

// The folder proposed before any dialog, as the DESTINATION resource selects it, without one
// trailing backslash unless it is a root ("C:\", "\\server\share\"). With
// `expandVariables`, %NAME% references in a literal path are replaced by the environment
// variables' values ("%APPDATA%\Tool"); the path, and the expanded text, are kept to
// io::Path::MAX_OUTPUT_PATH UTF-16 units. Throws generic::exception of DESTINATION_KIND,
// naming the reference, when a variable is not set or is empty.
std::string defaultDestination(bool expandVariables = false);

const char* const DESTINATION_KIND = "Destination";
const char* const DESTINATION_VARIABLE_NOT_SET =
    "the destination names an environment variable that is not set: ";
const char* const DESTINATION_VARIABLE_EMPTY =
    "the destination names an environment variable that is empty: ";

// The installer job as the INSTALLER resource configures it; all off without the resource.
struct InstallerJob {
    bool wait = false;
    bool temporaryFolder = false;
    bool runSystem = false;
    bool switches = false;
    bool expandDestination = false;
    // The wait lasts until every process the program started has ended too (a job object).
    bool waitForAll = false;
    // What to do with a file that exists where an entry goes (OVERWRITE_DATA).
    unsigned char overwrite = 0;
};
InstallerJob installerJob();

// The run-after command's line as written, in UTF-16 units: CreateProcess takes its program
// and folder in no long form, so the destination and the RUN text keep the classic limit
// that long paths lift for the files.
constexpr std::size_t MAX_RUN_LINE = io::Path::MAX_SHORT_PATH;

// A silent run's console line for what the private folder kept, before its path.
const char* const LEFT_FOR_RESTART = "in use, to be deleted at the next restart: ";
const char* const LEFT_NOT_SCHEDULED =
    "in use, and not deleted at the next restart (that needs administrator rights): ";

const char* const RUN_AFTER_KIND = "Run-after command";
const char* const RUN_AFTER_TOO_LONG =
    "the destination and the command do not fit in 259 characters";
const char* const RUN_AFTER_NOT_EXTRACTED =
    "the program to run was not extracted by this archive: ";
const char* const RUN_AFTER_CANNOT_START = "cannot start ";
const char* const RUN_AFTER_CANNOT_WAIT = "cannot wait for ";
const char* const RUN_AFTER_NOT_SYSTEM_PROGRAM = "not a program name of the system folder: ";

struct RunAfterCommand {
    std::string program;      // the file to start, as this extraction wrote it
    std::string commandLine;  // the program quoted, then the arguments as the RUN text has them
};

// The run-after command for `runText`, relative to `destination`, among the files this
// extraction wrote. A quoted program is taken as written; otherwise the program is the longest
// part of the text before a blank (or the whole text) that names a written file, so that
// "Install Me.exe /S" starts "Install Me.exe"; a program without an extension is looked for
// with ".exe" added first ("setup /S" starts setup.exe), as WinExec did. Nothing for a text of
// blanks only. Throws generic::exception of RUN_AFTER_KIND when the destination, a backslash and
// the text exceed MAX_RUN_LINE (UTF-16 units, as Windows counts; a cut line could name another
// program), or when the program was not written. The RUN text is UTF-8 (an ASCII text reads the
// same).
std::optional<RunAfterCommand> runAfterCommand(const std::string& destination,
                                               const std::string& runText,
                                               const ExtractedFiles& extracted);

// The names, relative to the destination, that runAfterCommand may look up for `runText`:
// what the extraction must look for among the files it writes.
std::vector<std::string> runProgramNames(const std::string& runText);

// The run-after command for a RUN text that names a tool of the system folder ("msiexec /i
// setup.msi"): its first word (quoted or not) with ".exe" added when it has no extension,
// under `systemFolder`, then the rest of the text. Nothing for a text of blanks only. Throws
// generic::exception of RUN_AFTER_KIND when the word is a path (a separator, a colon, "." or
// "..") rather than a program name.
std::optional<RunAfterCommand> systemRunCommand(const std::string& systemFolder,
                                                const std::string& runText);

// The program of a started run-after command; closes its handle on destruction.
class StartedProgram {
public:
    StartedProgram() = default;
    // `program` is the started file's name, for the messages.
    // With `job`, a job object the program was put in before it ran, which the object owns.
    StartedProgram(HANDLE process, std::string program, HANDLE job = nullptr)
        : process_(process), job_(job), program_(std::move(program)) {}
    ~StartedProgram();
    StartedProgram(StartedProgram&& other) noexcept
        : process_(other.process_), job_(other.job_), program_(std::move(other.program_)) {
        other.process_ = nullptr;
        other.job_ = nullptr;
    }
    StartedProgram& operator=(StartedProgram&&) = delete;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started() const { return process_ != nullptr; }
    // Waits until the program ends and answers its exit code; throws generic::exception of
    // RUN_AFTER_KIND, naming the program, when it cannot be waited for. With a job, it then
    // waits until no process of the job is left: those the program started, and theirs.
    DWORD exitCode() const;

private:
    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    std::string program_;
};

struct RunOptions {
    bool system = false;                 // RUN names a tool of the system folder
    std::vector<std::string> arguments;  // appended to the command line, each quoted
    bool wholeJob = false;  // started in a job object, so that exitCode waits for all of it
};

// Starts the RUN resource's command, if there is one, with `folder` (made absolute) as its
// current folder and `options.arguments` appended. Throws generic::exception of
// RUN_AFTER_KIND when it cannot be started.
StartedProgram startRunAfterCommand(const std::string& destination, std::string folder,
                                    const ExtractedFiles& extracted,
                                    const RunOptions& options = {});

// Steps of one run with the top-level catching; returns the exit code.
int runSelfExtractor(engine5::Engine& engine, const char* commandTail);

}  // namespace app
