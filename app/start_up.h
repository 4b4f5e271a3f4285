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

const char* const QUIET_SWITCH = "-q";
const char* const ERROR_CAPTION = "Self-extracting archive";

enum ExitCode : int {
    EXIT_EXTRACTED = 0,
    EXIT_STOPPED = 1,        // a stop request: Cancel, or a handler answered stop
    EXIT_FAILED = 2,         // a member of the exception family, shown in the message box
    EXIT_UNEXPECTED = 3,     // anything else; nothing is shown
};

// Quiet mode only for exactly "-q": no other spelling, no blanks, no further arguments.
bool isQuietCommandLine(const char* commandTail);

// The folder proposed before any dialog, as the DESTINATION resource selects it, without one
// trailing backslash.
std::string defaultDestination();

// The run-after command line for `runText` started from `destination`: the program (the text's
// first token, a quoted token counted whole) prefixed with the destination and quoted, then the
// rest of the text unchanged. Nothing when there is no program or the line does not fit the
// 260-byte command buffer: a cut line could name another program.
std::optional<std::string> runAfterCommandLine(const std::string& destination,
                                               const std::string& runText);

// Starts the RUN resource's command from `destination`, if there is one; failures to start
// are not reported.
void startRunAfterCommand(const std::string& destination);

// Steps of one run with the top-level catching; returns the exit code.
int runSelfExtractor(engine5::Engine& engine, const char* commandTail);

}  // namespace app
