// CreateProcessA of the stand-in over posix_spawn (see process.h).
#include "platform/posix/process.h"

#include <spawn.h>

#include <string>
#include <vector>

#include "platform/posix/last_error.h"
#include "platform/posix/standin.h"

extern char** environ;

namespace {

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) break;
        std::string token;
        bool quoted = false;
        for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
            if (line[at] == '"')
                quoted = !quoted;
            else
                token += line[at];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Owns the spawn's file actions for the length of one start.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR currentDirectory,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION processInformation) {
    std::vector<std::string> tokens = splitCommandLine(commandLine != nullptr ? commandLine : "");
    if (applicationName == nullptr && tokens.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::string program =
        standin::posixPath(applicationName != nullptr ? applicationName : tokens[0].c_str());
    if (tokens.empty()) tokens.push_back(program);
    std::vector<char*> arguments;
    for (std::string& token : tokens) arguments.push_back(&token[0]);
    arguments.push_back(nullptr);

    FileActions actions;
    if (currentDirectory != nullptr) {
        const std::string folder = standin::posixPath(currentDirectory);
        posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());
    }
    pid_t child;
    const int error = posix_spawn(&child, program.c_str(), actions.get(), nullptr,
                                  arguments.data(), environ);
    if (error != 0) {
        SetLastError(standin::errorFromErrno(error));
        return FALSE;
    }
    if (processInformation != nullptr) {
        *processInformation = PROCESS_INFORMATION{nullptr, nullptr, static_cast<DWORD>(child), 0};
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
