// The entry function's steps and its exit codes.
#include "app/start_up.h"

#include <cstring>

#include "app/dialogs.h"
#include "app/extraction_run.h"
#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "errors/corvalt5_exception.h"
#include "errors/generic_exception.h"
#include "platform/win32.h"

namespace app {

namespace {

using resources::DestinationType;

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
    switch (static_cast<DestinationType>((*data)[0])) {
        case DestinationType::Windows: return windowsFolder();
        case DestinationType::System: return systemFolder();
        case DestinationType::Temp: return temporaryFolder();
        case DestinationType::Path: return terminatedText(data->substr(1)).substr(0, MAX_PATH_TEXT);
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

void showError(const generic::exception& caught) {
    MessageBoxA(nullptr, generic::userText(caught).c_str(), ERROR_CAPTION, MB_OK);
}

}  // namespace

bool isQuietCommandLine(const char* commandTail) {
    return commandTail != nullptr && std::strcmp(commandTail, QUIET_SWITCH) == 0;
}

std::string defaultDestination() {
    std::string folder = configuredFolder().value_or(currentFolder().value_or(std::string()));
    // A temporary folder comes with a trailing backslash; a drive root such as C:\ thus
    // becomes the drive-relative C: as well.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

std::optional<std::string> runAfterCommandLine(const std::string& destination,
                                               const std::string& runText) {
    std::string program;
    std::string rest;
    if (!runText.empty() && runText[0] == '"') {
        std::size_t closing = runText.find('"', 1);
        if (closing == std::string::npos) closing = runText.size();
        program = runText.substr(1, closing - 1);
        rest = closing < runText.size() ? runText.substr(closing + 1) : std::string();
    } else {
        std::size_t end = 0;
        while (end < runText.size() && !isBlank(runText[end])) ++end;
        program = runText.substr(0, end);
        rest = runText.substr(end);
    }
    if (program.empty()) return std::nullopt;
    std::string line = "\"" + destination + (destination.empty() ? "" : "\\") + program + "\"" + rest;
    if (line.size() > MAX_PATH_TEXT) return std::nullopt;
    return line;
}

void startRunAfterCommand(const std::string& destination) {
    std::optional<std::string> data = readResourceData(RUN_DATA);
    if (!data) return;
    std::optional<std::string> line = runAfterCommandLine(destination, terminatedText(*data));
    if (line) WinExec(line->c_str(), SW_SHOWNORMAL);
}

int runSelfExtractor(engine5::Engine& engine, const char* commandTail) {
    try {
        const bool quiet = isQuietCommandLine(commandTail);
        if (!quiet && !confirm()) throw corvalt5::exception::Evacuation();
        const std::string executable = executablePath();
        std::string destination = defaultDestination();
        if (!quiet && !chooseDestination(destination)) throw corvalt5::exception::Evacuation();
        ExtractionRun(engine, executable, quiet, destination).run();
        startRunAfterCommand(destination);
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
