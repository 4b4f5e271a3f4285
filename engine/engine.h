#pragma once
// The extraction engine: the one object through which the shell extracts an archive and
// through which a format reader finds its settings, records, notifications and input. Its own
// work is small: open the archive file, take it for ZIP, create the reader, let it list
// (scan) and extract (decode), close the file. The process-wide instance belongs to the shell.
//
// The engine knows readers only through the FormatReader base: the shell hands it the function
// that creates the reader for a format (readers/format_readers.h has the system's), so the
// concrete readers stand in a layer above it. Tests may override createReader() to drive the
// engine with a reader of their own.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/archive_info.h"
#include "engine/file_item.h"
#include "engine/folder_item.h"
#include "engine/password_request.h"
#include "values/notification_list.h"
#include "values/value.h"

namespace stream {
class FileInput;
}  // namespace stream

namespace engine5 {

class Engine;
class FormatReader;

// What becomes of a file that exists where an item's file goes.
enum class ExistingFiles : unsigned char {
    Keep = 0,          // it stays; the item gets a numbered variant of its name
    Replace = 1,       // it is replaced
    ReplaceOlder = 2,  // it is replaced when its modification time is before the item's
    Ask = 3,           // replaceApproval decides
};

// Format code of a ZIP archive, the only format with a reader. 0 means undecided.
constexpr std::int32_t ZIP_FORMAT = 5;

// Creates the reader for a format code, reading the archive that starts at startOffset and
// reporting to engine; none when the code has no reader.
using ReaderFactory = std::unique_ptr<FormatReader> (*)(std::int32_t formatCode,
                                                        std::uint64_t startOffset, Engine& engine);

class Engine {
public:
    // An engine without a factory has a reader for no format: it scans no archive (used where
    // only its settings and notifications are needed). Kept out of line for the stub's size
    // (docs/stub-size.md).
#if defined(__GNUC__) && !defined(__clang__)
    [[gnu::noinline, gnu::noclone]]
#endif
    explicit Engine(ReaderFactory createReader = nullptr) noexcept;
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the archive file for reading; a file that cannot be opened is an Input failure.
    virtual void open(const std::string& path);
    // Decides the format. Every archive is taken for ZIP: the reader's checks tell.
    virtual void identify();
    // Creates the reader and lets it list the archive through a read-ahead buffer.
    virtual void scan();
    // Extracts the archive (listing it first unless that was done) under destination.
    virtual void decode();
    // Closes the archive file; the reader and the records are left as they are.
    virtual void close();
    virtual bool isKnownFormat(std::int32_t code) const;
    virtual bool isEnabledFormat(std::int32_t code) const;

    // The notification lists, in their numbered order (0 to 22): a list's number is its place
    // here. The unnamed ones marked "kept" (2 to 4, 10 to 12, 14 to 16) are kept for the
    // engine's interface and their numbering; nothing in this system raises them (the shell
    // connects a handler to list11, which nothing raises either).
    NotificationList<bool()> decodeApproval;              //  0
    NotificationList<void()> decodeFinished;              //  1
    NotificationList<void()> list2;                       //  2 kept
    NotificationList<void()> list3;                       //  3 kept
    NotificationList<void()> list4;                       //  4 kept
    NotificationList<void(const char*)> outputRenamed;    //  5 new path
    NotificationList<bool(std::uint32_t)> itemApproval;   //  6 item id
    NotificationList<void()> itemFinished;                //  7
    NotificationList<bool()> partialOutputRemoval;        //  8
    NotificationList<bool(std::uint32_t)> fileListed;     //  9 item id
    NotificationList<void()> list10;                      // 10 kept
    NotificationList<bool(std::uint32_t)> list11;         // 11 kept
    NotificationList<void()> list12;                      // 12 kept
    NotificationList<bool(std::uint32_t)> folderListed;   // 13 item id
    NotificationList<void()> list14;                      // 14 kept
    NotificationList<void()> list15;                      // 15 kept
    NotificationList<void()> list16;                      // 16 kept
    NotificationList<void()> scanStarted;                 // 17
    NotificationList<void()> scanFinished;                // 18
    NotificationList<bool()> scanApproval;                // 19
    NotificationList<void(std::uint32_t)> decodeStarted;  // 20 total uncompressed size
    NotificationList<void()> decodeEnded;                 // 21
    NotificationList<bool(std::uint32_t)> progress;       // 22 position (low 32 bits)
    // Asked before the first encrypted entry, and again when the password does not fit one
    // (PasswordRequest says which); false stops the extraction.
    NotificationList<bool(PasswordRequest&)> passwordRequest;  // 23
    // With existingFiles Ask: the file at the path exists (the item's modification time is in
    // replacingItemTime); true replaces it, false keeps it (the item is not extracted). A
    // handler may throw to end the extraction.
    NotificationList<bool(const char*)> replaceApproval;

    // Existing files are kept unless this says otherwise; with any other value than Keep, a
    // folder that exists is used as it is.
    Value<ExistingFiles> existingFiles;
    // The modification time (a FILETIME, 0 when unknown) of the item replaceApproval is about.
    Value<std::uint64_t> replacingItemTime;

    // Output paths lose the characters that file names may not contain.
    Value<bool> stripInvalidCharacters;
    // Folder under which entries are extracted; an empty one means the archive's folder.
    Value<std::string> destination;
    Value<ArchiveInfo> archiveInfo;
    Value<FileItem> currentFile;
    Value<FolderItem> currentFolder;
    // Position in the archive file just after the archive.
    Value<std::uint64_t> endPosition;

protected:
    // The reader for a format code, or none when the code has no reader; the default asks the
    // factory the engine was made with.
    virtual std::unique_ptr<FormatReader> createReader(std::int32_t formatCode);

private:
    // A second, non-owning input over the archive's handle, positioned where the archive
    // input stands.
    std::unique_ptr<stream::FileInput> makeView();
    // The absolute folder of the archive file, ending with its backslash.
    std::string archiveFolder() const;

    ReaderFactory readerFactory_;
    std::unique_ptr<FormatReader> reader_;
    std::unique_ptr<stream::FileInput> input_;
    bool isOpen_ = false;
    bool isIdentified_ = false;
    bool isScanned_ = false;
};

}  // namespace engine5
