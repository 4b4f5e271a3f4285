// WinExec of the stand-in over posix_spawn (see process.h).
#include "platform/posix/process.h"

#include <spawn.h>

#include <string>
#include <vector>

#include "platform/posix/standin.h"

extern char** environ;

namespace {

// WinExec's answers: above 31 means started.
constexpr UINT STARTED = 33;
constexpr UINT FILE_NOT_FOUND = 2;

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

}  // namespace

UINT WinExec(LPCSTR commandLine, UINT) {
    if (commandLine == nullptr) return FILE_NOT_FOUND;
    std::vector<std::string> tokens = splitCommandLine(commandLine);
    if (tokens.empty()) return FILE_NOT_FOUND;
    tokens[0] = standin::posixPath(tokens[0].c_str());
    std::vector<char*> arguments;
    for (std::string& token : tokens) arguments.push_back(&token[0]);
    arguments.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        return FILE_NOT_FOUND;
    return STARTED;
}
