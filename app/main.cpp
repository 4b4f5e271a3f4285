// The stub's entry function. The engine is the process-wide object that is built before the
// entry function runs and destroyed after it returns.
#include "app/start_up.h"
#include "app/system_libraries.h"
#include "engine/engine.h"
#include "platform/win32.h"

namespace {

engine5::Engine processEngine;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int) {
    // Before anything can load a library, and before any window.
    app::restrictLibrarySearch();
    return app::runSelfExtractor(processEngine, commandTail);
}
