// The record of the run-after command's program among the files one extraction wrote, kept
// from the engine's notifications.
#include "app/extracted_files.h"

#include "engine/engine.h"
#include "engine/output_names.h"

namespace app {

namespace {

// The name as the output-name rules make it, its components joined by backslashes.
std::string outputForm(const std::string& name, bool stripInvalid) {
    std::string joined;
    for (const std::string& component :
         engine5::outputnames::outputComponents(name, stripInvalid)) {
        if (!joined.empty()) joined += '\\';
        joined += component;
    }
    return joined;
}

}  // namespace

void ExtractedFiles::lookFor(const std::vector<std::string>& names) {
    wanted_.clear();
    for (const std::string& name : names) wanted_.push_back(Wanted{name, {}, {}, {}, {}});
    matches_.clear();
    listed_ = 0;
    keysStripInvalid_.reset();
}

void ExtractedFiles::prepareKeys(bool stripInvalid) {
    if (keysStripInvalid_ == stripInvalid) return;
    for (Wanted& wanted : wanted_) {
        wanted.key = outputForm(wanted.name, stripInvalid);
        wanted.upper = io::systemtext::upperCase(wanted.key);
    }
    keysStripInvalid_ = stripInvalid;
}

void ExtractedFiles::match(const std::string& name, std::uint32_t itemId, std::uint32_t entry) {
    const std::string key = outputForm(name, keysStripInvalid_.value_or(true));
    // Upper-casing keeps the number of UTF-16 units: only names of the same length are
    // upper-cased and compared.
    const std::size_t units = io::systemtext::wideLength(key);
    io::systemtext::WideString upper;
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
        const Wanted& wanted = wanted_[i];
        bool sameCase = true;
        if (wanted.key.empty()) continue;
        if (key != wanted.key) {
            if (units != wanted.upper.size()) continue;
            if (upper.empty()) upper = io::systemtext::upperCase(key);
            if (upper != wanted.upper) continue;
            sameCase = false;
        }
        matches_.push_back(Match{itemId, entry, static_cast<std::uint32_t>(i), sameCase, false});
    }
}

void ExtractedFiles::noteWritten(std::size_t first, const std::string& path) {
    for (std::size_t at = first;
         at < matches_.size() && matches_[at].entry == matches_[first].entry; ++at) {
        Wanted& wanted = wanted_[matches_[at].wanted];
        std::string& found = matches_[at].sameCase ? wanted.samePath : wanted.otherCase;
        if (found.empty()) found = path;
    }
}

void ExtractedFiles::follow(engine5::Engine& engine) {
    engine_ = &engine;
    engine.fileListed.connect(onFileListed, this);
    engine.itemApproval.connect(onItemApproval, this);
    engine.outputRenamed.connect(onOutputRenamed, this);
    engine.itemFinished.connect(onItemFinished, this);
}

void ExtractedFiles::add(const std::string& name, const std::string& path) {
    // Without an engine, names are compared as the engine's default setting maps them.
    prepareKeys(keysStripInvalid_.value_or(true));
    const std::size_t first = matches_.size();
    match(name, 0, listed_++);
    if (first < matches_.size()) noteWritten(first, path);
}

std::optional<std::string> ExtractedFiles::pathOf(const std::string& name) const {
    for (const Wanted& wanted : wanted_) {
        if (wanted.name != name) continue;
        if (!wanted.samePath.empty()) return wanted.samePath;
        if (!wanted.otherCase.empty()) return wanted.otherCase;
    }
    return std::nullopt;
}

bool ExtractedFiles::onFileListed(std::uint32_t itemId, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    if (record.wanted_.empty()) return true;
    record.prepareKeys(record.engine_->stripInvalidCharacters.read());
    // The listing puts the entry's stored name into currentFile before it reports the file.
    record.match(record.engine_->currentFile.read().name.read(), itemId, record.listed_++);
    return true;
}

bool ExtractedFiles::onItemApproval(std::uint32_t itemId, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    std::vector<Match>& matches = record.matches_;
    const std::string& approved = record.engine_->currentFile.read().name.read();
    // Files come in listing order, so the search ends at once but for odd archives (an item
    // id listed twice, a folder listed as a file), where it starts again from the top.
    const auto isIt = [&](std::size_t at) {
        return !matches[at].taken && matches[at].itemId == itemId;
    };
    std::size_t at = record.next_;
    while (at < matches.size() && !isIt(at)) ++at;
    if (at == matches.size()) at = 0;
    while (at < matches.size() && !isIt(at)) ++at;
    // Not a name looked for: nothing to note.
    if (at == matches.size()) {
        record.writing_.push_back({NONE, approved, approved});
        return true;
    }
    std::size_t end = at;
    for (; end < matches.size() && matches[end].entry == matches[at].entry; ++end)
        matches[end].taken = true;
    record.next_ = end;
    // After every other handler: the name in currentFile is where the file goes, unless the
    // conflict rules rename it on creation.
    record.writing_.push_back({at, approved, approved});
    return true;
}

void ExtractedFiles::onOutputRenamed(const char* path, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    // Folders are renamed too, outside any file: a rename is the file's while its record is
    // in currentFile, which is left once the file exists.
    if (record.oldestWriting_ == record.writing_.size()) return;
    Writing& last = record.writing_.back();
    if (record.engine_->currentFile.read().name.read() == last.approved) last.path = path;
}

void ExtractedFiles::onItemFinished(void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    if (record.oldestWriting_ == record.writing_.size()) return;
    const Writing done = std::move(record.writing_[record.oldestWriting_++]);
    if (record.oldestWriting_ == record.writing_.size()) {
        record.writing_.clear();
        record.oldestWriting_ = 0;
    }
    if (done.first != NONE) record.noteWritten(done.first, done.path);
}

}  // namespace app
