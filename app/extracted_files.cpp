// The record of the files one extraction wrote, kept from the engine's notifications.
#include "app/extracted_files.h"

#include "engine/engine.h"

namespace app {

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
}

bool sameSeparators(char a, char b) {
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
}

bool sameName(const std::string& a, const std::string& b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool same = ignoreCase ? folded(a[i]) == folded(b[i]) : sameSeparators(a[i], b[i]);
        if (!same) return false;
    }
    return true;
}

}  // namespace

void ExtractedFiles::follow(engine5::Engine& engine) {
    engine_ = &engine;
    engine.fileListed.connect(onFileListed, this);
    engine.itemApproval.connect(onItemApproval, this);
    engine.outputRenamed.connect(onOutputRenamed, this);
    engine.itemFinished.connect(onItemFinished, this);
}

void ExtractedFiles::add(const std::string& name, const std::string& path) {
    files_.push_back(File{0, name, path, true});
}

std::optional<std::string> ExtractedFiles::pathOf(const std::string& name) const {
    for (bool ignoreCase : {false, true}) {
        for (const File& file : files_)
            if (file.written && sameName(file.name, name, ignoreCase)) return file.path;
    }
    return std::nullopt;
}

bool ExtractedFiles::onFileListed(std::uint32_t itemId, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    // The listing puts the entry's stored name into currentFile before it reports the file.
    record.files_.push_back(
        File{itemId, record.engine_->currentFile.read().name.read(), {}, false});
    return true;
}

bool ExtractedFiles::onItemApproval(std::uint32_t itemId, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    std::vector<File>& files = record.files_;
    // Files come in listing order, so the search ends at once but for odd archives (an item
    // id listed twice, a folder listed as a file), where it starts again from the top.
    std::size_t at = record.next_;
    while (at < files.size() && files[at].itemId != itemId) ++at;
    if (at == files.size()) at = 0;
    while (at < files.size() && files[at].itemId != itemId) ++at;
    if (at == files.size()) {
        // Not listed: written under no name that the run-after command could give.
        files.push_back(File{itemId, {}, {}, false});
    } else {
        record.next_ = at + 1;
    }
    record.writing_ = at;
    // After every other handler: the name in currentFile is where the file goes, unless the
    // conflict rules rename it on creation.
    files[at].path = record.engine_->currentFile.read().name.read();
    return true;
}

void ExtractedFiles::onOutputRenamed(const char* path, void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    // Folders are renamed too, outside any file.
    if (record.writing_ != NONE) record.files_[record.writing_].path = path;
}

void ExtractedFiles::onItemFinished(void* self) {
    auto& record = *static_cast<ExtractedFiles*>(self);
    if (record.writing_ == NONE) return;
    record.files_[record.writing_].written = true;
    record.writing_ = NONE;
}

}  // namespace app
