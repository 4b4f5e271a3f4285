// The entry function's steps and its exit codes.
#include "app/start_up.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/dialogs.h"
#include "app/extracted_files.h"
#include "app/extraction_run.h"
#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/generic_exception.h"
#include "io/path.h"
#include "platform/win32.h"

namespace app {

namespace {

// Values of the DESTINATION resource's first byte.
enum DestinationType : unsigned char {
    CURRENT_FOLDER = 0,
    WINDOWS_FOLDER = 1,
    SYSTEM_FOLDER = 2,
    TEMPORARY_FOLDER = 3,
    LITERAL_PATH = 4,
};

// The text a folder query wrote into a MAX_PATH buffer, or nothing when it failed or did not
// fit (the query then answers 0 or the size it would need).
std::optional<std::string> folderFromQuery(UINT length, const char* buffer) {
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(buffer, length);
}

std::optional<std::string> currentFolder() {
    char buffer[MAX_PATH];
    return folderFromQuery(GetCurrentDirectoryA(MAX_PATH, buffer), buffer);
}

std::optional<std::string> windowsFolder() {
    char buffer[MAX_PATH];
    return folderFromQuery(GetWindowsDirectoryA(buffer, MAX_PATH), buffer);
}

std::optional<std::string> systemFolder() {
    char buffer[MAX_PATH];
    return folderFromQuery(GetSystemDirectoryA(buffer, MAX_PATH), buffer);
}

std::optional<std::string> temporaryFolder() {
    char buffer[MAX_PATH];
    return folderFromQuery(GetTempPathA(MAX_PATH, buffer), buffer);
}

// The folder that the DESTINATION resource selects, or nothing for the current folder.
std::optional<std::string> configuredFolder() {
    std::optional<std::string> data = readResourceData(DESTINATION_DATA);
    if (!data || data->empty()) return std::nullopt;
    switch (static_cast<unsigned char>((*data)[0])) {
        case WINDOWS_FOLDER: return windowsFolder();
        case SYSTEM_FOLDER: return systemFolder();
        case TEMPORARY_FOLDER: return temporaryFolder();
        case LITERAL_PATH: return terminatedText(data->substr(1)).substr(0, MAX_PATH_TEXT);
        default: return std::nullopt;
    }
}

std::string executablePath() {
    char buffer[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length < MAX_PATH ? length : 0);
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

void showError(const generic::exception& caught) {
    MessageBoxA(nullptr, generic::userText(caught).c_str(), ERROR_CAPTION, MB_OK);
}

}  // namespace

bool isQuietCommandLine(const char* commandTail) {
    return commandTail != nullptr && std::strcmp(commandTail, QUIET_SWITCH) == 0;
}

std::string defaultDestination() {
    std::string folder = configuredFolder().value_or(currentFolder().value_or(std::string()));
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
    if (destination.size() + (separated ? 0 : 1) + runText.size() > MAX_PATH_TEXT)
        throw generic::exception(RUN_AFTER_TOO_LONG, RUN_AFTER_KIND);

    std::optional<std::string> program;
    std::string arguments;
    if (runText[0] == '"') {
        std::size_t closing = runText.find('"', 1);
        if (closing == std::string::npos) closing = runText.size();
        program = extracted.pathOf(runText.substr(1, closing - 1));
        arguments = closing < runText.size() ? runText.substr(closing + 1) : std::string();
    } else {
        for (std::size_t end = runText.size(); end > 0 && !program; --end) {
            if (end < runText.size() && !isBlank(runText[end])) continue;
            program = extracted.pathOf(runText.substr(0, end));
            arguments = runText.substr(end);
        }
    }
    if (!program) throw generic::exception(RUN_AFTER_NOT_EXTRACTED + runText, RUN_AFTER_KIND);
    return RunAfterCommand{*program, "\"" + *program + "\"" + arguments};
}

void startRunAfterCommand(const std::string& destination, std::string folder,
                          const ExtractedFiles& extracted) {
    const std::optional<std::string> data = readResourceData(RUN_DATA);
    if (!data) return;
    const std::optional<RunAfterCommand> command =
        runAfterCommand(destination, terminatedText(*data), extracted);
    if (!command) return;
    // CreateProcessA may write into the command line it is given.
    std::vector<char> line(command->commandLine.begin(), command->commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    io::Path::makeAbsolute(folder);
    // The program by its full name: no search, no other file of a similar name.
    if (!CreateProcessA(command->program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, folder.c_str(), &startup, &started))
        throw generic::exception(RUN_AFTER_CANNOT_START + command->program, RUN_AFTER_KIND);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

int runSelfExtractor(engine5::Engine& engine, const char* commandTail) {
    try {
        const bool quiet = isQuietCommandLine(commandTail);
        if (!quiet && !confirm()) throw corvalt5::exception::Evacuation();
        const std::string executable = executablePath();
        std::string destination = defaultDestination();
        if (!quiet && !chooseDestination(destination)) throw corvalt5::exception::Evacuation();
        ExtractionRun extraction(engine, executable, quiet, destination);
        extraction.run();
        // The engine's destination is the folder the files went to (the archive's own folder
        // for an empty one): the program starts there.
        startRunAfterCommand(destination, engine.destination.read(), extraction.extractedFiles());
        return EXIT_EXTRACTED;
    } catch (const corvalt5::exception::Evacuation&) {
        return EXIT_STOPPED;
    } catch (const generic::exception& caught) {
        showError(caught);
        return EXIT_FAILED;
    } catch (...) {
        return EXIT_UNEXPECTED;
    }
}

}  // namespace app
