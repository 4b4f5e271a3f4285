// CreateProcessA of the stand-in over posix_spawn (see process.h).
#include "platform/posix/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>

#include <string>
#include <vector>

#include "platform/posix/last_error.h"
#include "platform/posix/standin.h"
#include "platform/posix/threads.h"

// Starts programs through posix_spawn and gives each one a made-up handle value, under which its
// record is kept in one table. CreateProcessA fills that table, while WaitForSingleObject and
// GetExitCodeProcess look the handle up in it and let collect() ask the system whether the program
// has ended. The first successful ask stores the exit code in the record, and later calls answer
// from there. WaitForSingleObject also serves thread handles, which it offers to the thread
// section first. The clock and sleep calls carry its timed waits, and the job calls simply refuse.
extern char** environ;

namespace {

// Quotes switch blank-splitting off and on and are dropped themselves: "C:\a b\x" -n becomes the
// two tokens C:\a b\x and -n. A bare pair of quotes yields an empty token, and an unclosed quote
// runs to the end of the line.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Trailing blanks end here; without this check they would add an empty last argument.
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
    // Not copyable, since two owners would destroy the same file actions twice.
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// A started program: its id, and once it ended, its exit code.
struct Started {
    pid_t id;
    // Once set, the system has released the id and may give it to another program, so it must not
    // be waited for again.
    bool ended;
    // Holds a result only when `ended` is true.
    DWORD exitCode;
};

// Handles of started programs by value; values lie apart from those of files (which count up
// from 0x100) and are never INVALID_HANDLE_VALUE.
std::map<uintptr_t, Started>& startedPrograms() {
    // Never deleted, so the table stays usable while static objects are destroyed at exit.
    static auto* started = new std::map<uintptr_t, Started>;
    return *started;
}

// The pointer stays good while other programs are added, because a std::map does not move its
// entries and nothing here erases one.
Started* findStarted(HANDLE process) {
    auto found = startedPrograms().find(reinterpret_cast<uintptr_t>(process));
    return found == startedPrograms().end() ? nullptr : &found->second;
}

// Collects the program's end if it has come (waiting for it when `block`).
void collect(Started& started, bool block) {
    if (started.ended) return;
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the program runs; the record then stays as it is and
    // can be asked again.
    if (waitpid(started.id, &status, block ? 0 : WNOHANG) != started.id) return;
    started.ended = true;
    // An exit status keeps only its low eight bits, so exit(259) is stored as 3 and no ended
    // program can look like STILL_ACTIVE (259).
    started.exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                         : static_cast<DWORD>(WTERMSIG(status));
}

}  // namespace

// The unnamed parameters are ignored: the program gets this process's environment and runs at
// once, whatever the creation flags ask.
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
    // The argument list needs a program name in first place, even when only applicationName was
    // given.
    if (tokens.empty()) tokens.push_back(program);
    std::vector<char*> arguments;
    // These pointers reach into `tokens`, which must not change until posix_spawn has returned.
    for (std::string& token : tokens) arguments.push_back(&token[0]);
    arguments.push_back(nullptr);

    FileActions actions;
    if (currentDirectory != nullptr) {
        const std::string folder = standin::posixPath(currentDirectory);
        // The folder change takes place in the child only; this process keeps its current folder.
        // The path is copied, so `folder` may go out of scope before the spawn.
        posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());
    }
    pid_t child;
    const int error =
        posix_spawn(&child, program.c_str(), actions.get(), nullptr, arguments.data(), environ);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (error != 0) {
        SetLastError(standin::errorFromErrno(error));
        return FALSE;
    }
    static uintptr_t nextHandle = 0x40000000;
    // The first handle is 0x40000004. Values only go up, so a handle is not given out twice.
    nextHandle += 4;
    startedPrograms()[nextHandle] = Started{child, false, 0};
    if (processInformation != nullptr) {
        *processInformation = PROCESS_INFORMATION{reinterpret_cast<HANDLE>(nextHandle), nullptr,
                                                  static_cast<DWORD>(child), 0};
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    DWORD threadEnded = WAIT_FAILED;
    // False means that the handle is not a thread's, and only then is it looked up among the
    // programs.
    if (standin::waitForThread(object, milliseconds, threadEnded)) return threadEnded;
    Started* started = findStarted(object);
    if (started == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (milliseconds == INFINITE) {
        collect(*started, true);
    } else {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. A wait of 0 checks once without sleeping; longer ones check about every 10
        // ms.
        const DWORD begun = GetTickCount();
        for (collect(*started, false); !started->ended && GetTickCount() - begun < milliseconds;
             collect(*started, false))
            Sleep(10);
    }
    return started->ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    Started* started = findStarted(process);
    if (started == nullptr || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Asks without blocking, so a caller may poll this call alone and still see the program end.
    collect(*started, false);
    *exitCode = started->ended ? started->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345,678,901 ns give 12345. The cast to DWORD wraps after about 49.7 days, so only
    // differences between two values are meaningful.
    return static_cast<DWORD>(static_cast<unsigned long long>(now.tv_sec) * 1000u +
                              static_cast<unsigned long long>(now.tv_nsec) / 1000000u);
}

void Sleep(DWORD milliseconds) {
    // Split because nanosleep refuses a nanosecond part of a full second or more: 1500 ms becomes
    // 1 s and 500,000,000 ns.
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES, LPCWSTR) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

BOOL AssignProcessToJobObject(HANDLE, HANDLE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL QueryInformationJobObject(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

DWORD ResumeThread(HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
}

// The program's record is left untouched, so its handle can still be waited for.
BOOL TerminateProcess(HANDLE, UINT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
