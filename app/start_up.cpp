// The entry function's steps and its exit codes.
#include "app/start_up.h"

#include <cstring>

#include "app/dialogs.h"
#include "app/extraction_run.h"
#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "errors/corvalt5_exception.h"
#include "errors/generic_exception.h"
#include "io/file_name_calls.h"
#include "io/system_text.h"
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

std::optional<std::string> currentFolder() { return io::filenamecalls::currentDirectory(); }
std::optional<std::string> windowsFolder() { return io::filenamecalls::windowsDirectory(); }
std::optional<std::string> systemFolder() { return io::filenamecalls::systemDirectory(); }
std::optional<std::string> temporaryFolder() { return io::filenamecalls::temporaryDirectory(); }

// The folder that the DESTINATION resource selects, or nothing for the current folder.
std::optional<std::string> configuredFolder() {
    std::optional<std::string> data = readResourceData(DESTINATION_DATA);
    if (!data || data->empty()) return std::nullopt;
    switch (static_cast<unsigned char>((*data)[0])) {
        case WINDOWS_FOLDER: return windowsFolder();
        case SYSTEM_FOLDER: return systemFolder();
        case TEMPORARY_FOLDER: return temporaryFolder();
        case LITERAL_PATH:
            return io::systemtext::withinWideLength(terminatedText(data->substr(1)), MAX_PATH_TEXT);
        default: return std::nullopt;
    }
}

std::string executablePath() {
    return io::filenamecalls::moduleFileName().value_or(std::string());
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void showError(const generic::exception& caught) {
    MessageBoxW(nullptr, io::systemtext::toWideForDisplay(generic::userText(caught)).c_str(),
                io::systemtext::toWideForDisplay(ERROR_CAPTION).c_str(), MB_OK);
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
