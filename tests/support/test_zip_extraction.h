#pragma once
// What the ZIP reader's tests share: an extraction through the engine as the application
// drives it (open, decode, close) with a log of its notifications, archive field patching, and
// the file times it leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "io/file.h"
#include "readers/format_readers.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace engine5 {
namespace ziptest {

namespace fs = std::filesystem;

inline std::string text(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

// Sets the little-endian 32-bit field at `at`.
inline void put32(std::string& archive, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) archive[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the first central header starts.
inline std::size_t centralDirectoryStart(const std::string& archive) {
    return archive.find(std::string("PK\x01\x02", 4));
}

// Deflate data of any size as a run of stored blocks.
inline std::string storedDeflateBlocks(const std::string& data) {
    std::string out;
    for (std::size_t at = 0; at == 0 || at < data.size(); at += 65535) {
        const std::string piece = data.substr(at, 65535);
        std::string block = testzip::storedDeflateBlock(piece);
        if (at + 65535 < data.size()) block[0] = '\x00';  // not the last block
        out += block;
    }
    return out;
}

// One extraction: the archive written to a file, an output folder, the engine, and a log of
// the notifications in the order they came.
class Extraction {
public:
    // `destination`: the output folder's path inside the temporary folder.
    explicit Extraction(const std::string& archive, std::uint32_t startOffset = 0,
                        const fs::path& destination = "out")
        : archivePath(dir.native() / "archive.zip"), out(dir.native() / destination) {
        testsupport::writeFile(archivePath, archive);
        fs::create_directories(out);
        startOffset_ = startOffset;
        engine.destination.set(testsupport::systemPath(out));
        log("decodeStarted", engine.decodeStarted);
        log("decodeEnded", engine.decodeEnded);
        log("decodeFinished", engine.decodeFinished);
        log("scanStarted", engine.scanStarted);
        log("scanFinished", engine.scanFinished);
        log("itemFinished", engine.itemFinished);
        engine.fileListed.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->events.push_back("file " + e->engine.currentFile.read().name.read() + " " +
                                    std::to_string(id));
                return true;
            },
            this);
        engine.folderListed.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->events.push_back("folder " + e->engine.currentFolder.read().name.read() + " " +
                                    std::to_string(id));
                return true;
            },
            this);
        engine.decodeStarted.connect(
            [](std::uint32_t total, void* self) {
                static_cast<Extraction*>(self)->totalAtStart = total;
            },
            this);
        engine.progress.connect(
            [](std::uint32_t position, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->positions.push_back(position);
                return !e->onProgress || e->onProgress(position);
            },
            this);
        engine.itemApproval.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                return !e->onItem || e->onItem(id);
            },
            this);
    }

    void open() {
        engine.open(testsupport::systemPath(archivePath));
        engine.archiveInfo.readForChange().startOffset.set(startOffset_);
    }

    void run() {
        open();
        try {
            engine.decode();
        } catch (...) {
            engine.close();
            throw;
        }
        engine.close();
    }

    // What run() threw.
    testsupport::Failure failure() {
        return testsupport::failureOf([&] { run(); });
    }

    std::string content(const std::string& relative) const {
        return testsupport::readFile(out / relative);
    }

    // Every file and folder under the output folder, relative, "/" between components.
    std::vector<std::string> tree() const {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(out))
            found.push_back(fs::relative(item.path(), out).generic_string());
        std::sort(found.begin(), found.end());
        return found;
    }

    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    testsupport::TempDir dir;
    fs::path archivePath;
    fs::path out;
    Engine engine{engine5::createFormatReader};
    std::vector<std::string> events;
    std::vector<std::uint32_t> positions;
    std::uint32_t totalAtStart = 0;
    std::function<bool(std::uint32_t)> onProgress;
    std::function<bool(std::uint32_t)> onItem;

private:
    void log(const char* name, NotificationList<void()>& list) {
        list.connect(
            [](void* entry) {
                auto* pair = static_cast<std::pair<Extraction*, const char*>*>(entry);
                pair->first->events.push_back(pair->second);
            },
            &names_.emplace_back(this, name));
    }
    void log(const char* name, NotificationList<void(std::uint32_t)>& list) {
        list.connect(
            [](std::uint32_t, void* entry) {
                auto* pair = static_cast<std::pair<Extraction*, const char*>*>(entry);
                pair->first->events.push_back(pair->second);
            },
            &names_.emplace_back(this, name));
    }

    std::uint32_t startOffset_ = 0;
    std::list<std::pair<Extraction*, const char*>> names_;
};

// Seconds since 1970 of a local date and time, as the C library converts it.
inline std::time_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// The file's modification time in seconds since 1970, measured against the present moment so
// that no clock epoch has to be known.
inline long long modificationSeconds(const fs::path& path) {
    using namespace std::chrono;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path);
    const auto now = system_clock::now().time_since_epoch();
    return duration_cast<seconds>(now - duration_cast<system_clock::duration>(age)).count();
}

inline void expectTime(const fs::path& path, std::time_t expected) {
    EXPECT_NEAR(static_cast<double>(modificationSeconds(path)), static_cast<double>(expected), 2.0)
        << path;
}

}  // namespace ziptest
}  // namespace engine5
