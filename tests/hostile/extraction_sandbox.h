#pragma once
// Test-only: one extraction of untrusted archive bytes inside a sandbox folder, and the rules
// that must hold afterwards whatever the bytes were: the engine ended normally or with a
// member of the exception family; nothing appeared outside the destination; no file is left
// that extraction did not finish. Free of GoogleTest, because the whole-archive fuzzer uses it
// as well. It may use the standard file system library: it is test code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine5 {
class Engine;
}

namespace hostile {

namespace fs = std::filesystem;

// How one extraction ended.
struct Outcome {
    enum class End {
        Extracted,       // decode ran to its end
        FamilyFailure,   // a member of generic::exception left the engine
        OutOfMemory,     // std::bad_alloc left the engine: a size from the archive was trusted
        ForeignFailure,  // anything else left the engine
    };
    End end = End::Extracted;
    std::string kind;
    std::string message;

    bool extracted() const { return end == End::Extracted; }
    bool isCrcMismatch() const;
    // The failures of setting the time or closing a fully written and checked file: the one
    // case in which the file being extracted stays.
    bool keepsCurrentFile() const;
    // "kind: message", or "extracted".
    std::string describe() const;
};

// Runs `work` (engine calls) and sorts whatever leaves it.
Outcome runGuarded(const std::function<void()>& work);

// Counts the files whose extraction the engine reported finished.
class FinishedFiles {
public:
    explicit FinishedFiles(engine5::Engine& engine);
    FinishedFiles(const FinishedFiles&) = delete;
    FinishedFiles& operator=(const FinishedFiles&) = delete;
    std::uint64_t count() const { return count_; }

private:
    static void onItemFinished(void* self);
    std::uint64_t count_ = 0;
};

// The regular files beneath a folder (recursively), with their paths relative to it.
std::vector<fs::path> filesBeneath(const fs::path& folder);

// Every broken rule after an extraction into `destination`, which lies inside `root`; `kept`
// are the paths inside root (besides the destination and what lies beneath it) that were there
// before. Empty when every rule holds.
std::vector<std::string> checkAfterExtraction(const fs::path& root, const fs::path& destination,
                                              const std::vector<fs::path>& kept,
                                              const Outcome& outcome, std::uint64_t finishedFiles);

// The bytes before the archive in a self-extracting file: a stand-in for the stub, padded to
// a 512-byte boundary, and 32 bytes where the marker would stand.
const std::string& stubPrefix();

// A folder for extractions: root/ holds the self-extracting file and the destination out/.
// Each extraction starts from an empty destination.
class Sandbox {
public:
    // A fresh folder under the system's temporary folder, removed by the destructor.
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes stubPrefix() + archive, extracts it with a fresh engine (start offset after the
    // prefix, destination out/) and checks the rules; problems() tells the result. `prepare`
    // may connect handlers to the engine first.
    Outcome extract(const std::string& archive,
                    const std::function<void(engine5::Engine&)>& prepare = {});

    const std::vector<std::string>& problems() const { return problems_; }
    const fs::path& root() const { return root_; }
    const fs::path& destination() const { return destination_; }
    const fs::path& archivePath() const { return archive_; }

private:
    void clear();

    fs::path root_;
    fs::path destination_;
    fs::path archive_;
    std::vector<std::string> problems_;
};

}  // namespace hostile
