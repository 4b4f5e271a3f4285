#pragma once
// The entry function's work: quiet or interactive mode from the command line, the two dialogs,
// the default destination from the DESTINATION resource, the extraction run, the run-after
// command from the RUN resource, and the process exit code for every outcome.

#include <optional>
#include <string>

namespace engine5 {
class Engine;
}

namespace app {

class ExtractedFiles;

constexpr char QUIET_SWITCH[] = "-q";
constexpr char ERROR_CAPTION[] = "Self-extracting archive";

enum ExitCode : int {
    EXIT_EXTRACTED = 0,
    EXIT_STOPPED = 1,        // a stop request: Cancel, or a handler answered stop
    EXIT_FAILED = 2,         // a member of the exception family, shown in the message box
    EXIT_UNEXPECTED = 3,     // anything else; nothing is shown
};

// Quiet mode only for exactly "-q": no other spelling, no blanks, no further arguments.
bool isQuietCommandLine(const char* commandTail);

// The folder proposed before any dialog, as the DESTINATION resource selects it, without one
// trailing backslash unless it is a root ("C:\", "\\server\share\").
std::string defaultDestination();

constexpr char RUN_AFTER_KIND[] = "Run-after command";
constexpr char RUN_AFTER_TOO_LONG[] = "the destination and the command do not fit in 259 bytes";
constexpr char RUN_AFTER_NOT_EXTRACTED[] = "the program to run was not extracted by this archive: ";
constexpr char RUN_AFTER_CANNOT_START[] = "cannot start ";

struct RunAfterCommand {
    std::string program;      // the file to start, as this extraction wrote it
    std::string commandLine;  // the program quoted, then the arguments as the RUN text has them
};

// The run-after command for `runText`, relative to `destination`, among the files this
// extraction wrote. A quoted program is taken as written; otherwise the program is the longest
// part of the text before a blank (or the whole text) that names a written file, so that
// "Install Me.exe /S" starts "Install Me.exe". Nothing for a text of blanks only. Throws
// generic::exception of RUN_AFTER_KIND when the destination, a backslash and the text exceed
// 259 bytes (a cut line could name another program), or when the program was not written.
std::optional<RunAfterCommand> runAfterCommand(const std::string& destination,
                                               const std::string& runText,
                                               const ExtractedFiles& extracted);

// Starts the RUN resource's command, if there is one, with `folder` (made absolute) as its
// current folder. Throws generic::exception of RUN_AFTER_KIND when it cannot be started.
void startRunAfterCommand(const std::string& destination, std::string folder,
                          const ExtractedFiles& extracted);

// Steps of one run with the top-level catching; returns the exit code.
int runSelfExtractor(engine5::Engine& engine, const char* commandTail);

}  // namespace app
