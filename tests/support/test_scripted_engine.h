#pragma once
// A test engine that opens nothing, raises on scan the notification a listing of one file
// raises and on decode those of its extraction (listing first unless scanned), noting every
// answer the shell's handlers give and the order of the calls; or throws what it is told. The file
// is reported under the names a test gives it; nothing is written.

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

    void scan() override {
        calls.push_back("scan");
        if (scanFailure) scanFailure();
        currentFile.readForChange().name.set(listedName);
        currentFile.readForChange().uncompressedSize.set(1000);
        fileListed.raise(0);
        scanned = true;
    }

    void decode() override {
        if (!scanned) scan();
        calls.push_back("decode");
        startOffsetAtDecode = archiveInfo.read().startOffset.read();
        if (failure) failure();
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

    // Thrown from decode before any notification of its own when set.
    std::function<void()> failure;
    // Thrown from scan before the listing when set.
    std::function<void()> scanFailure;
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
    bool scanned = false;
    std::vector<std::string> calls;
};

}  // namespace apptest
