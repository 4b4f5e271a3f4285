#pragma once
// The stub's command line when the installer job turns its switches on: the tail split into
// arguments by the rules Windows programs use (those of CommandLineToArgvW), the switches
// read from them, and arguments quoted back so that the started program receives them as
// given. Without the switches only "-q" is recognised (isQuietCommandLine).

#include <optional>
#include <string>
#include <vector>

namespace app {

const char* const COMMAND_LINE_KIND = "Command line";
const char* const DESTINATION_SWITCH_NEEDS_FOLDER = "-d needs a folder";
const char* const OUTPUT_SWITCH_NEEDS_FOLDER = "-o needs a folder";
const char* const NSIS_SWITCH_NEEDS_FOLDER = "/D= needs a folder";
const char* const PASSWORD_SWITCH_NEEDS_TEXT = "-p needs a password";
// Before the word, in quotes, then the usage.
const char* const UNKNOWN_SWITCH = "unknown switch: ";

// The text of the "/?" message box, and the usage after an unknown switch.
const char* const SWITCHES_HELP =
    "Switches:\n"
    "  -q\t\tno windows; a failure is still shown in a message box\n"
    "  -s, /s or /S\tsilent: no windows at all; a failure is written to the\n"
    "\t\tconsole that started the program, and the exit code tells it\n"
    "  -y\t\tno windows, and yes to every question (replace files too)\n"
    "  -d FOLDER\textract into FOLDER (also -dFOLDER, -oFOLDER, and /D=FOLDER\n"
    "\t\tlast on the line, unquoted)\n"
    "  -p PASSWORD\tthe password of encrypted entries\n"
    "  -l\t\tlist the archive's files and sizes; nothing is extracted\n"
    "  -t\t\ttest the archive: decode every file and check it, write nothing\n"
    "  -x\t\textract only: do not start the program afterwards\n"
    "  -- ARGS\tpass ARGS on to the program started after extraction\n"
    "  /?\t\tthis text\n"
    "\n"
    "Exit codes: 0 done (or the started program's own code when the archive waits\n"
    "for it), 1 cancelled, 2 failed (an unknown switch too), 3 unexpected failure.";

struct Switches {
    bool quiet = false;                      // no windows
    bool silent = false;                     // no windows and no message box (implies quiet)
    bool help = false;                       // "/?": show the switches and do nothing else
    bool yes = false;                        // "-y": every question answered yes (implies quiet)
    bool list = false;                       // "-l": list the archive, extract nothing
    bool test = false;                       // "-t": test the archive, write nothing
    bool noRun = false;                      // "-x": extract, start nothing
    std::optional<std::string> destination;  // "-d FOLDER", "-oFOLDER", "/D=FOLDER"
    std::optional<std::string> password;     // "-p PASSWORD"
    std::vector<std::string> arguments;      // after "--", for the RUN program
    std::string mistake;  // why the switches cannot be followed; empty when they can
    bool usage = false;   // the mistake is an unknown word: the usage follows its message
};

// The tail (the command line after the program name) as argument words: blanks and tabs
// separate words outside quotes; a quote starts or ends a quoted part; 2n backslashes before a
// quote are n backslashes and the quote acts, 2n+1 are n backslashes and a literal quote;
// backslashes before anything else are literal; inside quotes a doubled quote is one literal
// quote.
std::vector<std::string> splitCommandLine(const std::string& tail);

// `argument` written so that splitCommandLine (and every program that follows those rules)
// reads it back as one word: unchanged when it has no blank, tab or quote and is not empty;
// otherwise in quotes, with the backslashes before a quote and before the closing quote
// doubled and each quote escaped.
std::string quoteArgument(const std::string& argument);

// The switches of `tail`. With `switchesOn` false the result is what the classic stub reads:
// quiet for "-q" (blanks around it allowed), otherwise interactive with nothing else. With
// them on, a word that is none of the switches sets `mistake` (with `usage`), as does a switch
// without its value; the other switches, "-s" among them, are still read, so that the mistake
// is reported the way they ask. "/D=" at the start of a word, outside quotes and before "--",
// takes the rest of the line as its folder, as NSIS installers read it.
Switches readSwitches(const char* tail, bool switchesOn);

}  // namespace app
