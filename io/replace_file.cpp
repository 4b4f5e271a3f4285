// io::filenamecalls::replaceFile and deleteAtRestart, in a file of their own: a program takes
// from the library only the files it calls into, so a stub that renames no file keeps
// MoveFileExW out of its imports.
#include "io/file_name_calls.h"

namespace io {
namespace filenamecalls {

BOOL replaceFile(const std::string& from, const std::string& to) {
    systemtext::WideString wideFrom;
    systemtext::WideString wideTo;
    if (!callableName(from, wideFrom) || !callableName(to, wideTo)) return FALSE;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING);
}

BOOL deleteAtRestart(const std::string& path) {
    systemtext::WideString wide;
    if (!callableName(path, wide)) return FALSE;
    return MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace filenamecalls
}  // namespace io
