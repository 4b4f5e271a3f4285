// io::filenamecalls::replaceFile, in a file of its own: the stub renames no file, and a
// program takes from the library only the files it calls into, so MoveFileExW stays out of
// the stub's imports.
#include "io/file_name_calls.h"

namespace io {
namespace filenamecalls {

BOOL replaceFile(const std::string& from, const std::string& to) {
    systemtext::WideString wideFrom;
    systemtext::WideString wideTo;
    if (!callableName(from, wideFrom) || !callableName(to, wideTo)) return FALSE;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace filenamecalls
}  // namespace io
