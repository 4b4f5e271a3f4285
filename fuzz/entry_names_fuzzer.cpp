// libFuzzer target: the decoding of stored entry names, with any flags, writer's system,
// name and extra fields (a Unicode Path field among them or not). The result is always UTF-8,
// never empty for a name that is not, and a name announced as UTF-8 that is UTF-8 comes out
// as it is; code page 437 gives one character per byte and leaves ASCII alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/utf.h"
#include "readers/entry_names.h"
#include "zip/zip_format.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    std::size_t at = 0;
    std::uint32_t codePoint = 0;
    while (at < text.size() && utf::decode(text, at, codePoint)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint16_t flags = input.ConsumeIntegral<std::uint16_t>();
    const std::uint8_t host = input.ConsumeIntegral<std::uint8_t>();
    const std::string name = input.ConsumeRandomLengthString(300);
    const std::string extra = input.ConsumeRandomLengthString(600);
    const std::string otherExtra = input.ConsumeRemainingBytesAsString();

    const engine5::entrynames::StoredName stored{name, flags, host, extra, otherExtra};
    const std::string decoded = engine5::entrynames::decodeName(stored);
    require(utf::isUtf8(decoded));
    require(name.empty() || !decoded.empty());
    if ((flags & format::zip::FLAG_UTF8) != 0 && utf::isUtf8(name)) require(decoded == name);

    const std::string latin = engine5::entrynames::fromCodePage437(name);
    require(utf::isUtf8(latin));
    require(characters(latin) == name.size());
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) require(latin == name);
    return 0;
}
