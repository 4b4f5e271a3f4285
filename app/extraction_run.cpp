// The extraction run and the shell's notification handlers.
#include "app/extraction_run.h"

#include "app/dialogs.h"
#include "app/marked_executable_parser.h"
#include "app/progress_window.h"
#include "engine/engine.h"

namespace app {

namespace {

// The handlers receive the engine as their user data; the run that connected them is
// reached through this pointer (one run per process).
const std::string* runDestination = nullptr;

engine5::Engine& engineOf(void* userData) {
    return *static_cast<engine5::Engine*>(userData);
}

bool goOn() {
    return !cancelRequested.read();
}

}  // namespace

ExtractionRun::ExtractionRun(engine5::Engine& engine, const std::string& executablePath, bool quiet,
                             const std::string& destination)
    : engine_(engine), executablePath_(executablePath), quiet_(quiet), destination_(destination) {}

void ExtractionRun::list() {
    if (listed_) return;
    MarkedExecutableParser parser;
    parser.open(executablePath_);
    const std::uint32_t startOffset = parser.findArchive();
    parser.close();

    runDestination = &destination_;
    connectHandlers();
    engine_.open(executablePath_);
    // After open, which resets the start offset.
    engine_.archiveInfo.readForChange().startOffset.set(startOffset);
    // The engine's decode lists the archive only when it was not listed before.
    engine_.scan();
    listed_ = true;
}

void ExtractionRun::run() {
    list();
    {
        const ShownProgressWindow shown(progressWindow(), !quiet_);
        engine_.decode();
    }
    engine_.close();
}

void ExtractionRun::connectHandlers() {
    void* userData = &engine_;
    engine_.decodeStarted.connect(onDecodeStarted, userData);
    engine_.progress.connect(onProgress, userData);
    engine_.decodeApproval.connect(onDecodeApproval, userData);
    engine_.itemApproval.connect(onItemApproval, userData);
    engine_.list11.connect(onList11, userData);
    engine_.passwordRequest.connect(onPasswordRequest, this);
    extracted_.follow(engine_);
}

void ExtractionRun::onDecodeStarted(std::uint32_t total, void* userData) {
    // The listing's sum in 64 bits (the reported total keeps only the low 32), unless it is not
    // the payload that the engine counted.
    const std::uint64_t listedBytes =
        engineOf(userData).archiveInfo.read().totalUncompressedBytes.read();
    const bool sameTotal = static_cast<std::uint32_t>(listedBytes) == total;
    progressWindow().createBar(sameTotal ? listedBytes : total);
}

bool ExtractionRun::onProgress(std::uint32_t position, void*) {
    progressWindow().step(position);
    // A Cancel click dispatched during the step stops the run at once.
    return goOn();
}

bool ExtractionRun::onDecodeApproval(void* userData) {
    if (runDestination != nullptr) engineOf(userData).destination.set(*runDestination);
    return goOn();
}

bool ExtractionRun::onItemApproval(std::uint32_t, void* userData) {
    if (!goOn()) return false;
    progressWindow().showItem(engineOf(userData).currentFile.read().name.read());
    // Files smaller than one progress report's worth raise no progress of their own: the
    // window is kept live, and Cancel heard, here as well.
    progressWindow().dispatchWaitingMessages();
    return goOn();
}

bool ExtractionRun::onPasswordRequest(engine5::PasswordRequest& request, void* userData) {
    const ExtractionRun& run = *static_cast<const ExtractionRun*>(userData);
    if (!request.again && run.password_) {
        request.password = run.password_;
        return true;
    }
    // A quiet run has no other password to give: the reader says what was missing.
    if (run.quiet_) return true;
    return askPassword(request.again, request.password);
}

bool ExtractionRun::onList11(std::uint32_t, void*) {
    return goOn();
}

}  // namespace app
