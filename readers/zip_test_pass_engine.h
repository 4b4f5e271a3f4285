#pragma once
// The engine whose ZIP reader runs a test pass (ZipTestPass): every check and every decode an
// extraction makes, with each file's data going to the pass's output and nothing written
// anywhere. mksfx checks what it builds with it; the stub's "-t" tests its own archive.

#include <cstdint>
#include <memory>

#include "engine/engine.h"

namespace engine5 {

struct ZipTestPass;

class ZipTestPassEngine final : public Engine {
public:
    explicit ZipTestPassEngine(ZipTestPass& pass);

protected:
    std::unique_ptr<FormatReader> createReader(std::int32_t formatCode) override;

private:
    ZipTestPass& pass_;
};

}  // namespace engine5
