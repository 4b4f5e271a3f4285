#pragma once
// The one extraction of a run: finds the archive inside the executable, connects the shell's
// handlers to the engine, opens the engine on the executable, shows the progress window unless
// quiet, decodes, and closes the window and the engine again. Failures leave as members of the
// exception family.

#include <cstdint>
#include <optional>
#include <string>

#include "app/extracted_files.h"

namespace engine5 {
class Engine;
struct PasswordRequest;
}  // namespace engine5

namespace app {

class ExtractionRun {
public:
    // `destination` is read when the engine asks for permission to decode.
    ExtractionRun(engine5::Engine& engine, const std::string& executablePath, bool quiet,
                  const std::string& destination);

    // Finds the archive, connects the handlers, opens the engine and lists the archive, so
    // that a damaged or truncated archive fails before anything is asked or written. Once.
    void list();
    // Lists the archive unless list() did, then extracts it with the progress window.
    void run();
    // The files this run wrote, for the run-after command.
    const ExtractedFiles& extractedFiles() const { return extracted_; }
    // The same, to say before list() which programs to look for.
    ExtractedFiles& extractedFiles() { return extracted_; }
    // The password of the command line (-p), given for the first encrypted entry; without
    // one, and when it does not fit, the PASSWORD dialog asks (a quiet run has none).
    void givePassword(const std::optional<std::string>& password) { password_ = password; }

private:
    void connectHandlers();

    static void onDecodeStarted(std::uint32_t total, void* userData);
    static bool onProgress(std::uint32_t position, void* userData);
    static bool onDecodeApproval(void* userData);
    static bool onItemApproval(std::uint32_t itemId, void* userData);
    // userData is the run.
    static bool onPasswordRequest(engine5::PasswordRequest& request, void* userData);

    // Kept for the engine's interface: connected to list11, which nothing in this system
    // raises. Answers only whether the run goes on.
    static bool onList11(std::uint32_t value, void* userData);

    engine5::Engine& engine_;
    const std::string& executablePath_;
    bool quiet_;
    const std::string& destination_;
    ExtractedFiles extracted_;
    std::optional<std::string> password_;
    bool listed_ = false;
};

}  // namespace app
