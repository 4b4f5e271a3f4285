#pragma once
// The command line of mksfx: what the user asked for, checked for form only (whether files
// exist is the builder's business).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

// A command line mksfx cannot take; the message says why, in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Compression { Store, Deflate };

// Where the stub proposes to extract: the type byte of its DESTINATION resource.
enum class DestinationType : unsigned char { Current = 0, Windows = 1, System = 2, Temp = 3, Path = 4 };

struct Destination {
    DestinationType type;
    std::string path;  // only for DestinationType::Path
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
    int level = 6;
};

enum class Request { Build, Help, Version };

struct CommandLine {
    Request request = Request::Build;
    BuildOptions options;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText();
std::string versionText();

}  // namespace builder
