// The stub's entry function. The engine is the process-wide object that is built before the
// entry function runs and destroyed after it returns.
#include "app/start_up.h"
#include "app/system_libraries.h"
#include "engine/engine.h"
#include "io/system_text.h"
#include "platform/win32.h"
#include "readers/format_readers.h"

namespace {

engine5::Engine processEngine(engine5::createFormatReader);

// The command line after the program's name and the blanks that follow it, as the run-time's
// tail is, but from the wide form, so that a folder given with -d keeps every letter.
std::string commandTail() {
    const WCHAR* line = GetCommandLineW();
    std::size_t length = 0;
    while (line[length] != 0) ++length;
    std::size_t at = 0;
    if (length > 0 && line[0] == '"') {
        for (at = 1; at < length && line[at] != '"'; ++at) {
        }
        if (at < length) ++at;
    } else {
        while (at < length && line[at] != ' ' && line[at] != '\t') ++at;
    }
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
    return io::systemtext::fromWide(line + at, length - at);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a library, and before any window.
    app::restrictLibrarySearch();
    const std::string tail = commandTail();
    return app::runSelfExtractor(processEngine, tail.c_str());
}
