// The extraction engine's own steps: open, identify, scan, decode and close, and the tables
// of format codes.

#include "engine/engine.h"

#include "engine/format_reader.h"
#include "errors/corvalt5_exception.h"
#include "errors/io_exception.h"
#include "io/path.h"
#include "io/path_parts.h"
#include "stream/buffered_seekable_input.h"
#include "stream/file_input.h"

namespace engine5 {

namespace {

const char* const SCAN_WITHOUT_ARCHIVE = "call to scan an archive without an open archive";
const char* const NO_READER_FOR_FORMAT = "format is not supported";
const char* const DECODE_WITHOUT_ARCHIVE = "call to decode an archive without an open archive";
const char* const FORMAT_NOT_DECODABLE = "archive format is not supported or disabled";

// Read-ahead of the input the reader lists the archive through.
constexpr std::uint32_t SCAN_BUFFER_SIZE = 65536;

// The capability tables cover the format codes 0 to 30, one bit per code.
constexpr std::int32_t FORMAT_CODE_COUNT = 31;

constexpr std::uint32_t codeRange(std::int32_t first, std::int32_t last) {
    std::uint32_t codes = 0;
    for (std::int32_t code = first; code <= last; ++code) codes |= std::uint32_t{1} << code;
    return codes;
}

constexpr std::uint32_t code(std::int32_t formatCode) {
    return codeRange(formatCode, formatCode);
}

constexpr std::uint32_t KNOWN_FORMATS = codeRange(3, 22) | codeRange(26, 30);
constexpr std::uint32_t ENABLED_FORMATS = code(3) | code(5) | code(6) | code(7) | code(11) |
                                          code(12) | codeRange(17, 20) | code(22) |
                                          codeRange(26, 30);
static_assert((ENABLED_FORMATS & ~KNOWN_FORMATS) == 0, "every enabled format is a known one");
static_assert((ENABLED_FORMATS & code(ZIP_FORMAT)) != 0, "ZIP can be decoded");

bool inFormatTable(std::uint32_t table, std::int32_t formatCode) {
    if (formatCode < 0 || formatCode >= FORMAT_CODE_COUNT) return false;
    return ((table >> formatCode) & 1u) != 0;
}

}  // namespace

// Nothing here allocates (empty records, a one-letter destination), so nothing can throw; said
// so, the constructor needs no clean-up of the members built before a failure.
Engine::Engine(ReaderFactory createReader) noexcept
    : stripInvalidCharacters(true),
      destination("."),
      endPosition(0),
      readerFactory_(createReader) {}

Engine::~Engine() = default;

void Engine::open(const std::string& path) {
    isIdentified_ = false;
    ArchiveInfo& info = archiveInfo.readForChange();
    info.startOffset.set(0);
    info.formatCode.set(0);
    isScanned_ = false;
    info.path.set(path);
    try {
        input_ = std::make_unique<stream::FileInput>(path);
        isOpen_ = true;
        input_->seek(0);
    } catch (const io::Exception& caught) {
        generic::raise<corvalt5::exception::Input>(caught.message(), caught.systemError());
    }
}

void Engine::identify() {
    isIdentified_ = true;
    archiveInfo.readForChange().formatCode.set(ZIP_FORMAT);
}

void Engine::scan() {
    if (!isIdentified_) identify();
    if (!isOpen_) generic::raise<corvalt5::exception::BadArgument>(SCAN_WITHOUT_ARCHIVE);
    // The old reader goes before a new one is made: readers write the engine's records.
    reader_.reset();
    const std::int32_t formatCode = archiveInfo.read().formatCode.read();
    if (isEnabledFormat(formatCode)) reader_ = createReader(formatCode);
    if (!reader_) generic::raise<corvalt5::exception::UnsupportedFormat>(NO_READER_FOR_FORMAT);

    const std::unique_ptr<stream::FileInput> view = makeView();
    stream::BufferedSeekableInput buffered(*view, SCAN_BUFFER_SIZE);
    reader_->scan(buffered);
    isScanned_ = true;
}

void Engine::decode() {
    if (!isScanned_) scan();
    if (!isOpen_) generic::raise<corvalt5::exception::BadArgument>(DECODE_WITHOUT_ARCHIVE);
    if (!isEnabledFormat(archiveInfo.read().formatCode.read()) || !reader_)
        generic::raise<corvalt5::exception::UnsupportedFormat>(FORMAT_NOT_DECODABLE);
    if (destination.read().empty()) destination.set(archiveFolder());

    std::unique_ptr<stream::FileInput> view = makeView();
    // A failing reader is kept, and the engine stays scanned, until the next scan.
    reader_->decodeFile(*view);
    reader_.reset();

    // Whatever follows the archive in its file would be the next archive to decode.
    const std::uint64_t archiveEnd = endPosition.read();
    archiveInfo.readForChange().startOffset.set(archiveEnd);
    input_->seek(archiveEnd);
    isScanned_ = false;
    view.reset();
    endPosition.set(input_->tell());
}

void Engine::close() {
    if (input_) {
        input_->close();
        input_.reset();
    }
    isOpen_ = false;
}

bool Engine::isKnownFormat(std::int32_t formatCode) const {
    return inFormatTable(KNOWN_FORMATS, formatCode);
}

bool Engine::isEnabledFormat(std::int32_t formatCode) const {
    return inFormatTable(ENABLED_FORMATS, formatCode);
}

std::unique_ptr<FormatReader> Engine::createReader(std::int32_t formatCode) {
    if (!readerFactory_) return nullptr;
    return readerFactory_(formatCode, archiveInfo.read().startOffset.read(), *this);
}

std::unique_ptr<stream::FileInput> Engine::makeView() {
    auto view =
        std::make_unique<stream::FileInput>(input_->handle(), archiveInfo.read().path.read());
    view->seek(input_->tell());
    return view;
}

std::string Engine::archiveFolder() const {
    std::string path = archiveInfo.read().path.read();
    io::Path::makeAbsolute(path);
    return io::PathParts(path).directory();
}

}  // namespace engine5
