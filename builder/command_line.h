#pragma once
// The command line of mksfx: what the user asked for, checked for form only (whether files
// exist is the builder's business).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/builder_exception.h"
#include "platform/resource_layout.h"

namespace builder {

enum class Compression { Store, Deflate, Lzma, Bzip2, Xz, Zstd };

// Where the stub proposes to extract: the type byte of its DESTINATION resource.
using DestinationType = resources::DestinationType;

struct Destination {
    DestinationType type;
    std::string path;  // only for DestinationType::Path, %VAR% references kept as written
};

// A version number "major.minor.build.revision" as the version resource's fixed part holds
// it; the text keeps the form the user wrote for the version strings.
struct VersionNumber {
    std::string text;
    std::array<std::uint16_t, 4> parts{};
};

// What the version information resource says; empty optionals are left out of it.
struct VersionOptions {
    std::optional<std::string> productName;
    std::optional<VersionNumber> productVersion;
    std::optional<std::string> company;
    std::optional<std::string> description;
    std::optional<std::string> copyright;
    std::optional<VersionNumber> fileVersion;

    bool any() const {
        return productName || productVersion || company || description || copyright || fileVersion;
    }
};

struct BuildOptions {
    std::string output;
    std::string input;
    std::optional<std::string> stub;
    std::optional<std::string> run;  // empty optional: keep what the stub has
    bool removeRun = false;
    std::optional<Destination> destination;
    bool noConfirm = false;
    bool noDestinationPrompt = false;
    bool noProgress = false;
    std::optional<std::string> icon;
    Compression compression = Compression::Deflate;
    int level = 6;                      // the command line sets the method's own default
    std::optional<std::string> title;   // the caption of the three dialogs (UTF-8)
    std::optional<std::string> prompt;  // the question of CONFIRMATION (UTF-8)
    VersionOptions version;
    bool admin = false;  // the manifest asks for administrator rights
    // The installer job; flags not given leave the stub's as they are.
    bool wait = false;             // wait for the RUN program and pass on its exit code
    bool temporaryFolder = false;  // extract into a private temporary folder (implies wait)
    bool runSystem = false;        // the RUN program is a tool of the system folder
    bool switches = false;         // the stub takes its run-time switches
    // The password (--password-file FILE: its first line; --password TEXT): the test pass
    // checks the archive's encrypted entries with it, and a folder's files are encrypted with
    // it (WinZip AES-256, AE-2; the names stay readable).
    std::optional<std::string> passwordFile;
    std::optional<std::string> password;
    bool waitFirst = false;  // the wait ends with the RUN program, not with its children
    // What the stub does with a file that exists where an entry goes (an OverwriteMode);
    // empty optional: keep what the stub has.
    std::optional<unsigned char> overwrite;
    // The workers that write files (1 to MOST_THREADS); empty: the stub's default.
    std::optional<unsigned> threads;
    // A licence the user agrees to before extracting (a UTF-8 text file), and a message shown
    // after an extraction that starts no program.
    std::optional<std::string> licenseFile;
    std::optional<std::string> finishMessage;
};

enum class Request { Build, Help, Version, PrintConfig };

struct CommandLine {
    Request request = Request::Build;
    BuildOptions options;
    // --level as given: its range depends on the method, known once every option is read.
    std::optional<std::string> level;
    // For Request::PrintConfig: the options in effect (a config file's, overridden by the
    // command line's) as config file text, which --config reads back to the same options.
    std::string configuration;
};

// --config FILE adds the options of FILE's "key = value" lines (a key is a long option without
// its dashes; output and input are the operands) before those of the command line, which
// override them; a relative path in FILE is relative to FILE's folder.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// Made from the same table of options that parseCommandLine reads.
std::string usageText();
std::string versionText();

}  // namespace builder
