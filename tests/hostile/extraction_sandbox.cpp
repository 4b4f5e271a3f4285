// The sandbox for untrusted archives and the rules checked after every extraction.
#include "tests/hostile/extraction_sandbox.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

#include "engine/engine.h"
#include "errors/generic_exception.h"
#include "readers/format_readers.h"
#include "tests/support/test_support.h"

namespace hostile {

namespace {

// The whole text is compared, so any change of the reader's wording makes isCrcMismatch() false.
const char* const CRC_MISMATCH = "CRC mismatch in zip reader; data is invalid";

// compare() cuts the range to the length of `text`, so a text shorter than the prefix comes out
// unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// True when `path` is `folder` or lies beneath it (both native and absolute).
bool isWithin(const fs::path& path, const fs::path& folder) {
    // Compares by path component, without touching the disk or resolving links. Against root/out,
    // the path root/out/d/b gives "d/b", root/out itself gives ".", and root/outer gives
    // "../outer", which a plain string prefix test would take for a match.
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    // Empty means that no relative path exists, for example between two drives; such a path counts
    // as outside.
    if (relative.empty()) return false;
    const auto first = relative.begin();
    return first == relative.end() || *first != "..";
}

// Matches a path exactly: a folder in `kept` does not cover what lies beneath it.
bool isListed(const fs::path& path, const std::vector<fs::path>& kept) {
    for (const fs::path& allowed : kept)
        if (path.lexically_normal() == allowed.lexically_normal()) return true;
    return false;
}

// Binary mode matters on Windows, where text mode would expand each 0x0A byte to two and shift
// every later offset in the archive.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path freshFolder() {
    // The counter separates folders made within this process, the clock value those of different
    // processes.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        std::ostringstream name;
        name << "zipsfx-hostile-" << stamp << '-' << counter++;
        fs::path folder = fs::temp_directory_path() / name.str();
        // False means that the name is already taken, so the loop tries the next number. Other
        // failures throw from this overload and so cannot keep the loop running.
        if (fs::create_directory(folder)) return folder;
    }
}

}  // namespace

bool Outcome::isCrcMismatch() const {
    return end == End::FamilyFailure && kind == "Bad data" && message == CRC_MISMATCH;
}

// The kind "I/O" alone does not decide, because a failed write has it too and must leave no file.
// Messages are compared by their beginning, since the name of the file follows.
bool Outcome::keepsCurrentFile() const {
    if (end != End::FamilyFailure) return false;
    if (kind == "FAT time") return true;
    return kind == "I/O" && (startsWith(message, "cannot set the modification time of ") ||
                             startsWith(message, "cannot open ") ||
                             startsWith(message, "io::File::close() cannot close "));
}

std::string Outcome::describe() const {
    switch (end) {
        case End::Extracted: return "extracted";
        case End::FamilyFailure: return kind + ": " + message;
        case End::OutOfMemory: return "std::bad_alloc: " + message;
        case End::ForeignFailure: return "exception outside the family: " + message;
    }
    return "?";
}

// The outcome starts as Extracted, so work that returns normally needs no assignment.
// std::bad_alloc is itself a std::exception, so its handler has to come before the general one, or
// running out of memory would be sorted as a ForeignFailure.
Outcome runGuarded(const std::function<void()>& work) {
    Outcome outcome;
    try {
        work();
    } catch (const generic::exception& caught) {
        outcome.end = Outcome::End::FamilyFailure;
        outcome.kind = caught.kind();
        outcome.message = caught.message();
    } catch (const std::bad_alloc& caught) {
        outcome.end = Outcome::End::OutOfMemory;
        outcome.message = caught.what();
    } catch (const std::exception& caught) {
        outcome.end = Outcome::End::ForeignFailure;
        outcome.message = caught.what();
    } catch (...) {
        outcome.end = Outcome::End::ForeignFailure;
        outcome.message = "(not a std::exception)";
    }
    return outcome;
}

// The connection holds this object's address and is not undone here, so the engine must not report
// an item after this object is gone.
FinishedFiles::FinishedFiles(engine5::Engine& engine) {
    engine.itemFinished.connect(onItemFinished, this);
}

void FinishedFiles::onItemFinished(void* self) {
    ++static_cast<FinishedFiles*>(self)->count_;
}

// Folders are not counted. A folder that is missing or cannot be listed gives an empty or
// shortened result, not an exception.
std::vector<fs::path> filesBeneath(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(it->path().lexically_relative(folder));
    }
    return files;
}

// The rules are checked independently, so one extraction can break several and each adds its own
// text.
std::vector<std::string> checkAfterExtraction(const fs::path& root, const fs::path& destination,
                                              const std::vector<fs::path>& kept,
                                              const Outcome& outcome, std::uint64_t finishedFiles) {
    std::vector<std::string> problems;
    if (outcome.end == Outcome::End::OutOfMemory)
        problems.push_back("allocation failed: a size from the archive was trusted (" +
                           outcome.message + ")");
    if (outcome.end == Outcome::End::ForeignFailure)
        problems.push_back("failure outside the exception family: " + outcome.message);

    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        // Folders count here as well, unlike in filesBeneath(): even an empty one outside the
        // destination breaks the rule.
        if (isWithin(path, destination) || isListed(path, kept)) continue;
        problems.push_back("created outside the destination: " + path.string());
    }
    // A listing that stopped early could hide a stray file, so it counts as a problem too.
    if (error) problems.push_back("cannot list the sandbox: " + error.message());

    // Every file under the destination is one the engine reported finished, except that a
    // failure to set the time or close keeps the (complete) file being extracted.
    const std::uint64_t present = filesBeneath(destination).size();
    // With one file finished and two present, a CRC mismatch allows 1 and breaks the rule, while a
    // "FAT time" failure allows 2 and passes. Fewer files than were finished is a problem after
    // any ending.
    const std::uint64_t allowed = finishedFiles + (outcome.keepsCurrentFile() ? 1 : 0);
    if (present < finishedFiles || present > allowed)
        problems.push_back(std::to_string(present) + " files under the destination, " +
                           std::to_string(finishedFiles) + " reported finished, after " +
                           outcome.describe());
    return problems;
}

const std::string& stubPrefix() {
    // Built once, on the first call: "MZ", 510 zero bytes and 32 marker bytes, 544 in all, which
    // extract() sets as the start offset.
    static const std::string prefix = [] {
        std::string bytes = "MZ";
        bytes.resize(512, '\0');
        bytes.append(32, '\xA5');
        return bytes;
    }();
    return prefix;
}

Sandbox::Sandbox()
    : root_(freshFolder()), destination_(root_ / "out"), archive_(root_ / "archive.exe") {}

Sandbox::~Sandbox() {
    std::error_code error;
    fs::remove_all(root_, error);
}

// Empties the root but keeps the folder itself, so stray files of the previous extraction are not
// blamed on the next one. This also creates the destination, which the constructor only names.
void Sandbox::clear() {
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        fs::remove_all(it->path(), error);
    fs::create_directory(destination_, error);
}

Outcome Sandbox::extract(const std::string& archive,
                         const std::function<void(engine5::Engine&)>& prepare) {
    clear();
    writeBytes(archive_, stubPrefix() + archive);

    engine5::Engine engine(engine5::createFormatReader);
    FinishedFiles finished(engine);
    // Runs outside runGuarded(), so an exception from `prepare` reaches the caller and is not
    // taken for an ending of the extraction.
    if (prepare) prepare(engine);
    const Outcome outcome = runGuarded([&] {
        engine.open(testsupport::systemPath(archive_));
        engine.archiveInfo.readForChange().startOffset.set(
            static_cast<std::uint32_t>(stubPrefix().size()));
        engine.destination.set(testsupport::systemPath(destination_));
        engine.decode();
        engine.close();
    });
    // An exception in the steps above skips their close(), so the engine is closed here, before
    // the rules look at the folder. After a normal run this is the second call.
    engine.close();
    problems_ = checkAfterExtraction(root_, destination_, {archive_}, outcome, finished.count());
    return outcome;
}

}  // namespace hostile
