// Test-only helpers of the end-to-end tests; see e2e_support.h.
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "io/file_time.h"
#include "platform/win32.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_support.h"

namespace e2e {

namespace {

const std::string& MARKER = testsupport::ARCHIVE_MARKER;

// Only queues the change: nothing reaches the file until EndUpdateResourceA. The cast is there
// because the call takes a non-const pointer. The size is passed as it is, so a terminator gets in
// only if bytes already contains it.
void updateResource(HANDLE update, const char* name, const std::string& bytes) {
    if (!UpdateResourceA(update, RT_RCDATA, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())))
        throw std::runtime_error(std::string("cannot add the resource ") + name);
}

// A Windows file time counts 100 ns ticks from 1601. The division drops the fraction of a second,
// and the subtraction is signed, so a time before 1970 comes out negative. For example,
// 11644473601 whole seconds since 1601 give 1.
std::int64_t secondsSince1970(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(fs::absolute(path).wstring().c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error("cannot read the time of " + path.string());
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / io::TICKS_PER_SECOND) -
           static_cast<std::int64_t>(io::SECONDS_1601_TO_1970);
}

}  // namespace

// Expects an absolute path: "/tmp/a" becomes "Z:\tmp\a", while "a" would become "Z:a", which
// depends on the current folder of that drive.
fs::path fromUnix(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return fs::path(path);
}

fs::path stubPath() {
    return fromUnix(ZIPSFX_E2E_STUB);
}

fs::path runTargetPath() {
    return fromUnix(ZIPSFX_E2E_RUN_TARGET);
}

fs::path canaryPath() {
    return fromUnix(ZIPSFX_E2E_CANARY);
}

fs::path installerProbePath() {
    return fromUnix(ZIPSFX_E2E_INSTALLER_PROBE);
}

fs::path mksfxPath() {
    return fromUnix(ZIPSFX_E2E_MKSFX_EXE);
}

fs::path referenceDir() {
    return fromUnix(ZIPSFX_E2E_REFERENCES);
}

// For a type other than 4 the path is ignored and the result is one byte. Type 4 with "C:\out"
// gives 8 bytes: the type, six characters and the zero.
std::string destinationResource(unsigned char type, const std::string& path) {
    std::string bytes(1, static_cast<char>(type));
    if (type == 4) bytes += path + '\0';
    return bytes;
}

std::string runResource(const std::string& command) {
    // Adding a char appends a real zero byte that size() counts, so updateResource stores it too.
    return command + '\0';
}

void makeMarkedExecutable(const fs::path& output, const std::string& archive,
                          const StubResources& resources,
                          const std::optional<std::string>& installer,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& overwrite) {
    fs::copy_file(stubPath(), output, fs::copy_options::overwrite_existing);
    if (resources.destination || resources.run || overwrite || installer || title) {
        HANDLE update = BeginUpdateResourceA(output.string().c_str(), FALSE);
        if (update == nullptr)
            throw std::runtime_error("cannot edit the resources of the stub copy");
        if (resources.destination) updateResource(update, "DESTINATION", *resources.destination);
        if (resources.run) updateResource(update, "RUN", *resources.run);
        if (overwrite) updateResource(update, "OVERWRITE", *overwrite);
        if (title) updateResource(update, "TITLE", *title);
        if (installer) updateResource(update, "INSTALLER", *installer);
        if (!EndUpdateResourceA(update, FALSE))
            throw std::runtime_error("cannot write the resources of the stub copy");
    }
    std::string bytes = testsupport::readFile(output);
    bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
    testsupport::writeFile(output, bytes + MARKER + archive);
}

ChildProcess::ChildProcess(const fs::path& program, const std::string& arguments,
                           const fs::path& folder)
    : ChildProcess(program, arguments, folder, nullptr) {}

// If the start fails, process_ stays null; running() then answers false, wait() answers -1 and the
// destructor does nothing.
ChildProcess::ChildProcess(const fs::path& program, const std::string& arguments,
                           const fs::path& folder, void* errorOutput) {
    // Wide, so that program, arguments (UTF-8) and folder may have any letters.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) commandLine += L" " + fs::u8path(arguments).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Handles are inherited only in this case. The child gets no standard input, and its output
    // and error share one handle.
    if (errorOutput != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = errorOutput;
        startup.hStdError = errorOutput;
    }
    PROCESS_INFORMATION process{};
    // No program name is passed separately, so Windows takes it from the command line; the quotes
    // keep a path with spaces in one piece. The buffer must be writable, because CreateProcessW
    // may modify it.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, errorOutput != nullptr, 0,
                        nullptr, folder.wstring().c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << program.u8string() << " " << arguments;
        return;
    }
    // The thread handle is not needed again. The process handle is kept until destruction, for
    // waiting, for the exit code and so that the id is not reused meanwhile.
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    id_ = process.dwProcessId;
}

ChildProcess::~ChildProcess() {
    if (process_ == nullptr) return;
    if (running()) {
        // Termination is only requested here, so the wait gives the process up to 10 seconds to be
        // gone, along with its hold on files a test may want to delete.
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
}

bool ChildProcess::running() const {
    // A timeout of 0 polls without blocking.
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Leaves the handle open, so it may be called again and running() still works afterwards. A
// program killed here normally yields 99, the code given to TerminateProcess, besides the recorded
// test failure.
int ChildProcess::wait(unsigned seconds) {
    if (process_ == nullptr) return -1;
    if (WaitForSingleObject(process_, seconds * 1000) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
        ADD_FAILURE() << "the program did not end within " << seconds << " s";
    }
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

int runProgram(const fs::path& program, const std::string& arguments, const fs::path& folder,
               unsigned timeoutSeconds) {
    ChildProcess child(program, arguments, folder);
    return child.wait(timeoutSeconds);
}

Outcome runCapturing(const fs::path& program, const std::string& arguments, const fs::path& folder,
                     unsigned timeoutSeconds) {
    // The id is that of the test process, so test processes sharing a folder use different files.
    // Later calls from the same process reuse the name, and CREATE_ALWAYS empties whatever is
    // there.
    const fs::path caught = folder / ("stderr-" + std::to_string(GetCurrentProcessId()) + ".txt");
    // The TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file =
        CreateFileA(caught.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + caught.string());
    int code;
    {
        // The inner block destroys the child before the file is closed, read and removed.
        ChildProcess child(program, arguments, folder, file);
        code = child.wait(timeoutSeconds);
    }
    CloseHandle(file);
    Outcome outcome{code, testsupport::readFile(caught)};
    fs::remove(caught);
    return outcome;
}

namespace {

// Adds what lies under `folder` (absolute) to `tree`, named from `relative` on. Listed through
// the wide calls in the \\?\ form: the C run-time's folder listing stops at 260 characters,
// and trees of the long-path tests go deeper. A link to a folder is listed, not followed.
void addTree(const std::wstring& folder, const std::string& relative,
             std::map<std::string, FileState>& tree) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = L"\\\\?\\" + folder + L"\\*";
    HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot list " + fs::path(folder).u8string());
    // FindFirstFileW has already delivered an entry, so the body runs once before FindNextFileW is
    // asked.
    do {
        const std::wstring name = found.cFileName;
        // Following these two entries would list the same folder without end, or climb out of it.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const std::string named = relative + fs::path(name).u8string();
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            tree[named] = FileState{testsupport::readFile(path), secondsSince1970(path)};
            continue;
        }
        // The slash marks a folder, so even an empty one appears in the tree and cannot be taken
        // for an empty file.
        tree[named + "/"] = FileState{"", secondsSince1970(path)};
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            addTree(path, named + "/", tree);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
}

}  // namespace

std::map<std::string, FileState> readTree(const fs::path& root) {
    std::map<std::string, FileState> tree;
    addTree(fs::absolute(root).lexically_normal().make_preferred().wstring(), "", tree);
    return tree;
}

// Looks about ten times a second. It tells only that the path exists, not that its writer has
// finished.
bool waitForFile(const fs::path& path, unsigned seconds) {
    for (unsigned i = 0; i < seconds * 10; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Catches a file that appeared during the last sleep, and is the single look taken when
    // seconds is 0.
    return fs::exists(path);
}

}  // namespace e2e
