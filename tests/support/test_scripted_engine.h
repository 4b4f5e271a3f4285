#pragma once
// A test engine that opens nothing and, on decode, raises the notifications an extraction of
// one file raises, noting every answer the shell's handlers give; or throws what it is told.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace apptest {

class ScriptedEngine : public engine5::Engine {
public:
    void open(const std::string& path) override {
        openedPath = path;
        // As the real open does: the start offset goes back to 0.
        archiveInfo.readForChange().startOffset.set(0);
    }

    void decode() override {
        startOffsetAtDecode = archiveInfo.read().startOffset.read();
        if (failure) failure();
        answers.push_back(decodeApproval.raise());
        destinationAtDecode = destination.read();
        decodeStarted.raise(1000);
        currentFile.readForChange().name.set("C:\\out\\file.txt");
        answers.push_back(itemApproval.raise(0));
        answers.push_back(progress.raise(500));
        answers.push_back(list11.raise(0));
    }

    void close() override { ++closeCount; }

    // Thrown from decode before any notification when set.
    std::function<void()> failure;

    std::string openedPath;
    std::uint32_t startOffsetAtDecode = 0;
    std::string destinationAtDecode;
    // decodeApproval, itemApproval, progress, list 11.
    std::vector<bool> answers;
    int closeCount = 0;
};

}  // namespace apptest
