// A test-only installer for the installer job: notes its current folder, its command line and
// its arguments as the C run time splits them into the file that ZIPSFX_PROBE_RECORD names
// (one per line), writes the file ZIPSFX_PROBE_LEAVE names, if set, into its current folder
// and the one ZIPSFX_PROBE_OUTSIDE names wherever that is, and exits with the code that
// ZIPSFX_PROBE_EXIT holds (0 without it). A test sets these in its own environment, which the
// self-extractor hands on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

std::string variable(const char* name) {
    char value[MAX_PATH * 2] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs(text.c_str(), file);
    return std::fclose(file) == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    std::string record = std::string(current) + "\n" + GetCommandLineA() + "\n";
    for (int i = 1; i < __argc; ++i) record += std::string(__argv[i]) + "\n";
    const std::string recordPath = variable("ZIPSFX_PROBE_RECORD");
    if (!recordPath.empty()) {
        // Written under another name first, so a test never reads a half-written record.
        const std::string partial = recordPath + ".tmp";
        if (!writeFile(partial, record) ||
            !MoveFileExA(partial.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 90;
    }
    const std::string leave = variable("ZIPSFX_PROBE_LEAVE");
    if (!leave.empty() && !writeFile(std::string(current) + "\\" + leave, "left by the installer"))
        return 91;
    const std::string outside = variable("ZIPSFX_PROBE_OUTSIDE");
    if (!outside.empty() && !writeFile(outside, "made by the installer")) return 92;
    return std::atoi(variable("ZIPSFX_PROBE_EXIT").c_str());
}
