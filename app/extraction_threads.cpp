// The stub's number of extraction workers.
#include "app/extraction_threads.h"

#include <optional>
#include <string>

#include "app/resource_data.h"
#include "platform/resource_layout.h"
#include "platform/win32.h"

namespace app {

namespace {

constexpr unsigned DEFAULT_THREADS = 2;

}  // namespace

unsigned extractionThreads() {
    const std::optional<std::string> data = readResourceData(THREADS_DATA);
    if (data && !data->empty()) {
        const unsigned given = static_cast<unsigned char>((*data)[0]);
        // A count the builder would not write falls back to the default.
        if (given - 1 < MOST_THREADS) return given;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors < DEFAULT_THREADS ? 1 : DEFAULT_THREADS;
}

}  // namespace app
