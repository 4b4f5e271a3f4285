#pragma once
// The readers of this system by format code: the factory the shell gives the engine
// (engine5::ReaderFactory). ZIP is the only format with a reader; the engine's tables decide
// which codes are known and enabled at all.

#include <cstdint>
#include <memory>

namespace engine5 {

class Engine;
class FormatReader;

// The ZipReader for ZIP_FORMAT, none for any other code.
std::unique_ptr<FormatReader> createFormatReader(std::int32_t formatCode, std::uint64_t startOffset,
                                                 Engine& engine);

}  // namespace engine5
