// The entry function's steps and its exit codes.
#include "app/start_up.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/archive_check.h"
#include "app/command_switches.h"
#include "app/destination_check.h"
#include "app/dialogs.h"
#include "app/error_message.h"
#include "app/extracted_files.h"
#include "app/extraction_threads.h"
#include "app/extraction_run.h"
#include "app/overwrite_question.h"
#include "app/private_folder.h"
#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/generic_exception.h"
#include "io/file_name_calls.h"
#include "io/system_text.h"
#include "io/path.h"
#include "readers/zip_entry_pool.h"
#include "platform/win32.h"

namespace app {

namespace {

using resources::DestinationType;

std::optional<std::string> currentFolder() {
    return io::filenamecalls::currentDirectory();
}
std::optional<std::string> windowsFolder() {
    return io::filenamecalls::windowsDirectory();
}
std::optional<std::string> systemFolder() {
    return io::filenamecalls::systemDirectory();
}
std::optional<std::string> temporaryFolder() {
    return io::filenamecalls::temporaryDirectory();
}

// %NAME% references replaced by the environment's values, at most MAX_PATH_TEXT units; the
// text as written when the expansion fails.
std::string expanded(const std::string& text) {
    const std::optional<std::string> result = io::filenamecalls::expandEnvironmentStrings(text);
    return result ? io::systemtext::withinWideLength(*result, MAX_PATH_TEXT) : text;
}

// Every %NAME% reference of a destination must stand for something: an unset variable stays
// as written and would make a folder of that name, an empty one would move the folder
// ("%TOOLS%\Tool" to "\Tool", at the drive's root).
void requireVariables(const std::string& text) {
    const std::optional<MissingVariable> missing = missingVariable(text);
    if (!missing) return;
    generic::raise<generic::exception>(
        (missing->empty ? DESTINATION_VARIABLE_EMPTY : DESTINATION_VARIABLE_NOT_SET) +
            missing->reference,
        DESTINATION_KIND);
}

// The folder that the DESTINATION resource selects, or nothing for the current folder.
std::optional<std::string> configuredFolder(bool expandVariables) {
    std::optional<std::string> data = readResourceData(DESTINATION_DATA);
    if (!data || data->empty()) return std::nullopt;
    switch (static_cast<DestinationType>((*data)[0])) {
        case DestinationType::Windows: return windowsFolder();
        case DestinationType::System: return systemFolder();
        case DestinationType::Temp: return temporaryFolder();
        case DestinationType::Path: {
            const std::string path =
                io::systemtext::withinWideLength(terminatedText(data->substr(1)), MAX_PATH_TEXT);
            if (!expandVariables) return path;
            requireVariables(path);
            return expanded(path);
        }
        default: return std::nullopt;
    }
}

std::string executablePath() {
    return io::filenamecalls::moduleFileName().value_or(std::string());
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A root keeps its backslash: without it "C:\" becomes "C:", which names the current folder
// of drive C, and "\" the empty text, which names the archive's folder.
bool isRoot(const std::string& folder) {
    if (folder == "\\") return true;
    if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') return true;
    if (folder.compare(0, 2, "\\\\") != 0) return false;
    // \\server\share\: two names after the leading pair, neither empty, and nothing after.
    const std::size_t afterServer = folder.find('\\', 2);
    if (afterServer == std::string::npos || afterServer == 2) return false;
    const std::size_t afterShare = folder.find('\\', afterServer + 1);
    return afterShare == folder.size() - 1 && afterShare > afterServer + 1;
}

// A damaged or truncated download is reported at once, before the user answers two questions
// for nothing, and before any folder is made.
void listBeforeAsking(ExtractionRun& extraction) {
    extraction.list();
}

// Silent runs show no window: the text goes to the standard error the starter gave, or else
// to the console of the program that started this one, if it has one; otherwise nowhere, and
// only the exit code tells.
void writeToConsole(const std::string& text) {
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (console == nullptr || console == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        opened = io::filenamecalls::createFile("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE,
                                               OPEN_EXISTING, 0);
        if (opened == INVALID_HANDLE_VALUE) return;
        console = opened;
    }
    // A console and a file the starter redirected to both take Windows line ends.
    std::string line;
    for (char c : text) {
        if (c == '\n') line += '\r';
        line += c;
    }
    line += "\r\n";
    DWORD written = 0;
    WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
}

// The console of a silent run gets the words the message box would have shown.
void tell(const std::string& text, bool silent, UINT icon) {
    if (silent)
        writeToConsole(text);
    else
        MessageBoxW(nullptr, io::systemtext::toWideForDisplay(text).c_str(),
                    io::systemtext::toWideForDisplay(messageCaption()).c_str(), MB_OK | icon);
}

void report(const generic::exception& caught, bool silent) {
    tell(errorMessage(caught, systemErrorText(caught.systemError())), silent, MB_ICONERROR);
}

// A silent run names on its console what the private folder kept.
void tellLeftBehind(const std::vector<PrivateFolder::LeftBehind>& left) {
    for (const PrivateFolder::LeftBehind& item : left)
        writeToConsole((item.scheduled ? LEFT_FOR_RESTART : LEFT_NOT_SCHEDULED) + item.path);
}

void showSwitches(bool silent) {
    tell(SWITCHES_HELP, silent, MB_ICONINFORMATION);
}

// How often a job's processes are counted while the stub waits for the last one.
constexpr DWORD JOB_POLL_MS = 100;

bool isPathSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

// A RUN text that opens with a quote: the program is the quoted part, the arguments are what
// follows the closing quote (nothing when the quote is never closed).
void splitQuoted(const std::string& runText, std::string& program, std::string& arguments) {
    std::size_t closing = runText.find('"', 1);
    if (closing == std::string::npos) closing = runText.size();
    program = runText.substr(1, closing - 1);
    arguments = closing < runText.size() ? runText.substr(closing + 1) : std::string();
}

// One reading of a RUN text: the program's name and the arguments after it.
struct ProgramSplit {
    std::string program;
    std::string arguments;
};

// The readings of a RUN text in the order they are tried. A quoted program is taken as
// written; otherwise the program is each part of the text before a blank, the longest first,
// beginning with the whole text.
std::vector<ProgramSplit> programSplits(const std::string& runText) {
    std::vector<ProgramSplit> splits;
    if (std::all_of(runText.begin(), runText.end(), isBlank)) return splits;
    if (runText[0] == '"') {
        ProgramSplit split;
        splitQuoted(runText, split.program, split.arguments);
        splits.push_back(split);
        return splits;
    }
    for (std::size_t end = runText.size(); end > 0; --end) {
        if (end < runText.size() && !isBlank(runText[end])) continue;
        splits.push_back(ProgramSplit{runText.substr(0, end), runText.substr(end)});
    }
    return splits;
}

// The names under which a program of the RUN text may have been written, in the order they
// are tried: one without an extension is first the ".exe" file that WinExec started for it
// ("setup /S" started setup.exe), then itself.
std::vector<std::string> programNames(const std::string& program) {
    const std::size_t separator = program.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    if (program.empty() || nameStart == program.size() ||
        program.find('.', nameStart) != std::string::npos)
        return {program};
    return {program + ".exe", program};
}

// The command as it is started: the program's full name in quotes, then the arguments as
// written.
RunAfterCommand quotedCommand(const std::string& program, const std::string& arguments) {
    return RunAfterCommand{program, "\"" + program + "\"" + arguments};
}

}  // namespace

std::string messageCaption() {
    const std::optional<std::string> data = readResourceData(TITLE_DATA);
    const std::string title = data ? terminatedText(*data) : std::string();
    return title.empty() ? std::string(ERROR_CAPTION) : title;
}

bool isQuietCommandLine(const char* commandTail) {
    if (commandTail == nullptr) return false;
    // Blanks around it come from batch files and chained commands ("x.exe -q & echo").
    const char* start = commandTail;
    while (isBlank(*start)) ++start;
    const char* end = start + std::strlen(start);
    while (end > start && isBlank(end[-1])) --end;
    const std::size_t length = std::strlen(QUIET_SWITCH);
    return static_cast<std::size_t>(end - start) == length &&
           std::strncmp(start, QUIET_SWITCH, length) == 0;
}

std::vector<std::string> runProgramNames(const std::string& runText) {
    std::vector<std::string> names;
    for (const ProgramSplit& split : programSplits(runText)) {
        for (std::string& name : programNames(split.program)) names.push_back(std::move(name));
    }
    return names;
}

InstallerJob installerJob() {
    InstallerJob job;
    if (const std::optional<std::string> overwrite = readResourceData(OVERWRITE_DATA))
        if (!overwrite->empty()) job.overwrite = static_cast<unsigned char>((*overwrite)[0]);
    const std::optional<std::string> data = readResourceData(INSTALLER_DATA);
    if (!data || data->empty()) return job;
    const auto flags = static_cast<unsigned char>((*data)[0]);
    job.temporaryFolder = (flags & INSTALLER_TEMP_FOLDER) != 0;
    job.wait = (flags & INSTALLER_WAIT) != 0 || job.temporaryFolder;
    job.runSystem = (flags & INSTALLER_RUN_SYSTEM) != 0;
    job.switches = (flags & INSTALLER_SWITCHES) != 0;
    job.expandDestination = (flags & INSTALLER_EXPAND_DESTINATION) != 0;
    job.waitForAll = (flags & INSTALLER_WAIT_ALL) != 0;
    return job;
}

std::string defaultDestination(bool expandVariables) {
    std::string folder =
        configuredFolder(expandVariables).value_or(currentFolder().value_or(std::string()));
    // A temporary folder comes with a trailing backslash, which goes; a root keeps its own.
    if (!folder.empty() && folder.back() == '\\' && !isRoot(folder)) folder.pop_back();
    return folder;
}

std::optional<RunAfterCommand> runAfterCommand(const std::string& destination,
                                               const std::string& runText,
                                               const ExtractedFiles& extracted) {
    if (std::all_of(runText.begin(), runText.end(), isBlank)) return std::nullopt;
    // The line the command would have as written, without the quotes added below.
    const bool separated = destination.empty() || destination.back() == '\\';
    if (io::systemtext::wideLength(destination) + (separated ? 0 : 1) +
            io::systemtext::wideLength(runText) >
        MAX_RUN_LINE)
        generic::raise<generic::exception>(RUN_AFTER_TOO_LONG, RUN_AFTER_KIND);

    std::optional<std::string> program;
    std::string arguments;
    for (const ProgramSplit& split : programSplits(runText)) {
        for (const std::string& name : programNames(split.program)) {
            program = extracted.pathOf(name);
            if (program) break;
        }
        if (program) {
            arguments = split.arguments;
            break;
        }
    }
    if (!program)
        generic::raise<generic::exception>(RUN_AFTER_NOT_EXTRACTED + runText, RUN_AFTER_KIND);
    return quotedCommand(*program, arguments);
}

std::optional<RunAfterCommand> systemRunCommand(const std::string& systemFolder,
                                                const std::string& runText) {
    if (std::all_of(runText.begin(), runText.end(), isBlank)) return std::nullopt;
    std::string name;
    std::string arguments;
    if (runText[0] == '"') {
        splitQuoted(runText, name, arguments);
    } else {
        const std::size_t end = std::min(runText.find(' '), runText.find('\t'));
        name = runText.substr(0, end);
        arguments = end < runText.size() ? runText.substr(end) : std::string();
    }
    if (name.empty() || name == "." || name == ".." ||
        std::any_of(name.begin(), name.end(), isPathSeparator))
        generic::raise<generic::exception>(RUN_AFTER_NOT_SYSTEM_PROGRAM + runText, RUN_AFTER_KIND);
    if (name.find('.') == std::string::npos) name += ".exe";
    const std::string program =
        systemFolder + (systemFolder.empty() || systemFolder.back() == '\\' ? "" : "\\") + name;
    if (io::systemtext::wideLength(program) > MAX_RUN_LINE)
        generic::raise<generic::exception>(RUN_AFTER_TOO_LONG, RUN_AFTER_KIND);
    return quotedCommand(program, arguments);
}

StartedProgram::~StartedProgram() {
    if (process_ != nullptr) CloseHandle(process_);
    if (job_ != nullptr) CloseHandle(job_);
}

DWORD StartedProgram::exitCode() const {
    DWORD code = 0;
    if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_, &code))
        generic::raise<generic::exception>(RUN_AFTER_CANNOT_WAIT + program_, RUN_AFTER_KIND,
                                           GetLastError());
    // A job is never signalled for its last process: its count is asked until it is 0 (or
    // the system no longer answers).
    for (JOBOBJECT_BASIC_ACCOUNTING_INFORMATION counts{};
         job_ != nullptr &&
         QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &counts,
                                   sizeof counts, nullptr) &&
         counts.ActiveProcesses > 0;)
        Sleep(JOB_POLL_MS);
    return code;
}

StartedProgram startRunAfterCommand(const std::string& destination, std::string folder,
                                    const ExtractedFiles& extracted, const RunOptions& options) {
    const std::optional<std::string> data = readResourceData(RUN_DATA);
    if (!data) return StartedProgram();
    const std::string runText = terminatedText(*data);
    const std::optional<RunAfterCommand> command =
        options.system ? systemRunCommand(systemFolder().value_or(std::string()), runText)
                       : runAfterCommand(destination, runText, extracted);
    if (!command) return StartedProgram();
    std::string commandLine = command->commandLine;
    for (const std::string& argument : options.arguments)
        commandLine += " " + quoteArgument(argument);
    io::Path::makeAbsolute(folder);
    // The program's own children are counted from its first instruction on: it is put in
    // the job before it runs. Without a job (refused, or a job that holds this one and
    // allows none inside), the program alone is waited for.
    HANDLE job = options.wholeJob ? CreateJobObjectW(nullptr, nullptr) : nullptr;
    HANDLE thread = nullptr;
    // The program by its full name: no search, no other file of a similar name.
    HANDLE process = io::filenamecalls::startProgram(command->program, commandLine, folder,
                                                     job != nullptr ? CREATE_SUSPENDED : 0,
                                                     job != nullptr ? &thread : nullptr);
    if (process == nullptr) {
        const DWORD error = GetLastError();
        if (job != nullptr) CloseHandle(job);
        generic::raise<generic::exception>(RUN_AFTER_CANNOT_START + command->program,
                                           RUN_AFTER_KIND, error);
    }
    if (job != nullptr) {
        if (!AssignProcessToJobObject(job, process)) {
            CloseHandle(job);
            job = nullptr;
        }
        const bool resumed = ResumeThread(thread) != static_cast<DWORD>(-1);
        const DWORD error = GetLastError();
        CloseHandle(thread);
        // A program left suspended would be waited for for ever.
        if (!resumed) {
            TerminateProcess(process, EXIT_FAILED);
            CloseHandle(process);
            if (job != nullptr) CloseHandle(job);
            generic::raise<generic::exception>(RUN_AFTER_CANNOT_START + command->program,
                                               RUN_AFTER_KIND, error);
        }
    }
    return StartedProgram(process, command->program, job);
}

namespace {

// Where the run extracts to and what it does afterwards, once the switches are read.
int extractAndRun(engine5::Engine& engine, const InstallerJob& job, const Switches& switches) {
    const bool quiet = switches.quiet;
    const std::string executable = executablePath();
    // Declared first, so that it is removed last: after the started program's handle is
    // closed, and also when anything below throws (Cancel and failures leave nothing there).
    std::optional<PrivateFolder> privateFolder;
    std::string destination;
    engine5::setExtractionWorkers(extractionThreads());
    // A damaged or truncated download is reported before the first question.
    ExtractionRun extraction(engine, executable, quiet, destination);
    // Of the archive's entries only those that the run-after command may start are kept.
    if (!job.runSystem) {
        if (const std::optional<std::string> data = readResourceData(RUN_DATA))
            extraction.extractedFiles().lookFor(runProgramNames(terminatedText(*data)));
    }
    extraction.givePassword(switches.password);
    listBeforeAsking(extraction);
    if (!quiet && !confirm()) generic::raise<corvalt5::exception::Evacuation>();
    // The licence is agreed to before the destination is asked for and anything is written.
    if (const std::optional<std::string> licence = readResourceData(LICENSE_DATA))
        if (!quiet && !acceptLicence(terminatedText(*licence)))
            generic::raise<corvalt5::exception::Evacuation>();
    // What becomes of files that exist: kept (numbered variants) unless the archive says.
    if (job.overwrite <= static_cast<unsigned char>(resources::OverwriteMode::Ask))
        engine.existingFiles.set(static_cast<engine5::ExistingFiles>(job.overwrite));
    OverwriteQuestion question(switches.yes, quiet);
    question.follow(engine);
    // "-x" extracts where the user says, to keep the files: not into a folder that goes.
    if (job.temporaryFolder && !switches.noRun) {
        privateFolder.emplace();
        destination = privateFolder->path();
    } else {
        // The proposed folder only when no -d replaces it: its variables need not be set then.
        destination = switches.destination ? *switches.destination
                                           : defaultDestination(job.expandDestination);
        if (!quiet && !chooseDestination(destination))
            generic::raise<corvalt5::exception::Evacuation>();
    }
    extraction.run();
    // Everything in the private folder now is what this run wrote; the program may add more.
    if (privateFolder) privateFolder->claimContents();
    const std::optional<std::string> finish = readResourceData(FINISH_DATA);
    if (switches.noRun) {
        if (finish && !quiet) tell(terminatedText(*finish), false, MB_ICONINFORMATION);
        return EXIT_EXTRACTED;
    }
    // The engine's destination is the folder the files went to (the archive's own folder
    // for an empty one): the program starts there.
    int code = EXIT_EXTRACTED;
    {
        const StartedProgram program = startRunAfterCommand(
            destination, engine.destination.read(), extraction.extractedFiles(),
            RunOptions{job.runSystem, switches.arguments, job.waitForAll});
        if (job.wait && program.started()) code = static_cast<int>(program.exitCode());
        // The finish message when the archive starts nothing: a program has words of its own.
        if (!program.started() && finish && !quiet)
            tell(terminatedText(*finish), false, MB_ICONINFORMATION);
    }
    // Once the last process has ended (with a job), what stays in use goes at the restart.
    if (privateFolder && job.waitForAll) {
        privateFolder->remove(true);
        if (switches.silent) tellLeftBehind(privateFolder->leftBehind());
    }
    return code;
}

}  // namespace

int runSelfExtractor(engine5::Engine& engine, const char* commandTail) {
    bool silent = false;
    try {
        const InstallerJob job = installerJob();
        const Switches switches = readSwitches(commandTail, job.switches);
        silent = switches.silent;
        if (switches.usage) {
            // Never the windows for what the archive does not know: the usage instead.
            tell(switches.mistake + ".\n\n" + SWITCHES_HELP, silent, MB_ICONERROR);
            return EXIT_FAILED;
        }
        if (!switches.mistake.empty())
            generic::raise<generic::exception>(switches.mistake, COMMAND_LINE_KIND);
        if (switches.help) {
            showSwitches(silent);
            return EXIT_EXTRACTED;
        }
        if (switches.list) {
            tell(archiveListing(engine, executablePath()), silent, MB_ICONINFORMATION);
            return EXIT_EXTRACTED;
        }
        if (switches.test) {
            tell(testArchive(executablePath()), silent, MB_ICONINFORMATION);
            return EXIT_EXTRACTED;
        }
        return extractAndRun(engine, job, switches);
    } catch (const corvalt5::exception::Evacuation&) {
        return EXIT_STOPPED;
    } catch (const generic::exception& caught) {
        report(caught, silent);
        return EXIT_FAILED;
    } catch (...) {
        return EXIT_UNEXPECTED;
    }
}

}  // namespace app
