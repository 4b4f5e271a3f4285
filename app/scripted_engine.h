#pragma once
// A test engine that opens nothing and, on decode, raises the notifications a listing and an
// extraction of one file raise, noting every answer the shell's handlers give; or throws what
// it is told. The file is reported under the names a test gives it; nothing is written.

#include <cstdint>
#include <functional>
#include <optional>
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
        currentFile.readForChange().name.set(listedName);
        fileListed.raise(0);
        answers.push_back(decodeApproval.raise());
        destinationAtDecode = destination.read();
        decodeStarted.raise(1000);
        currentFile.readForChange().name.set(outputPath);
        answers.push_back(itemApproval.raise(0));
        if (renamedTo) outputRenamed.raise(renamedTo->c_str());
        answers.push_back(progress.raise(500));
        answers.push_back(list11.raise(0));
        itemFinished.raise();
    }

    void close() override { ++closeCount; }

    // Thrown from decode before any notification when set.
    std::function<void()> failure;
    // The file's name in the listing, the path it is mapped to, and the path the conflict
    // rules give it on creation, if they rename it.
    std::string listedName = "file.txt";
    std::string outputPath = "C:\\out\\file.txt";
    std::optional<std::string> renamedTo;

    std::string openedPath;
    std::uint32_t startOffsetAtDecode = 0;
    std::string destinationAtDecode;
    // decodeApproval, itemApproval, progress, list 11.
    std::vector<bool> answers;
    int closeCount = 0;
};

}  // namespace apptest
