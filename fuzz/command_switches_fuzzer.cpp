// libFuzzer target: the stub's command line as the installer job reads it. The split of any
// tail into words, and every word quoted back, split again to the same words (one word alone
// and all of them joined by blanks); the switches read with the installer job on and off.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_switches.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The stub gets its tail as a C string: it ends at the first NUL.
    std::string tail(reinterpret_cast<const char*>(data), size);
    tail = tail.c_str();

    const std::vector<std::string> words = app::splitCommandLine(tail);
    std::string joined;
    for (const std::string& word : words) {
        const std::string quoted = app::quoteArgument(word);
        require(app::splitCommandLine(quoted) == std::vector<std::string>{word});
        joined += (joined.empty() ? "" : " ") + quoted;
    }
    require(app::splitCommandLine(joined) == words);

    const app::Switches classic = app::readSwitches(tail.c_str(), false);
    require(!classic.silent && !classic.help && !classic.destination && classic.arguments.empty() &&
            classic.mistake.empty());
    const app::Switches read = app::readSwitches(tail.c_str(), true);
    require(!read.silent || read.quiet);
    if (read.destination) require(!read.destination->empty());
    return 0;
}
