#pragma once
// Test-only, host build: what other tools read back from an archive mksfx wrote. Python's
// zipfile gives each entry's name as it decodes it, the general-purpose flags, the MS-DOS
// time and the extra fields of the central header; 7-Zip gives the names and times as it
// lists them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ziptools {

struct CommandResult {
    int exitCode;
    std::string output;  // standard output and standard error
};

// Runs a shell command in a UTF-8 locale.
CommandResult run(const std::string& command);
// Runs a Python script given as text with the arguments (already quoted for the shell).
CommandResult runPython(const char* script, const std::string& arguments);
std::string shellQuoted(const std::filesystem::path& path);
bool installed(const char* program);

struct PythonEntry {
    std::string name;
    unsigned flags;
    std::string dosTime;              // yyyymmdd.hhmmss
    std::string unixTime;             // the 0x5455 field's modification time, "-" without one
    std::vector<unsigned> extraIds;   // of the central header, in order
    unsigned long long size;          // uncompressed
    unsigned long long headerOffset;  // as zipfile takes it (a position in the file)
    unsigned versionNeeded;           // of the central header
    unsigned long long compressedSize;
    std::vector<unsigned long long> zip64Values;  // of the central 0x0001 field, in order
};

// The entries as Python's zipfile lists them; fails the calling test when it cannot.
std::vector<PythonEntry> pythonEntries(const std::filesystem::path& archive);

// The local header at `offset` as Python's struct reads it.
struct LocalHeader {
    unsigned versionNeeded;
    unsigned long long compressedSize;  // the 32-bit fields
    unsigned long long uncompressedSize;
    std::vector<unsigned> extraIds;
    std::vector<unsigned long long> zip64Values;
};
LocalHeader localHeaderAt(const std::filesystem::path& archive, unsigned long long offset);

// Reads every entry with Python's zipfile, checking each CRC-32; answers its message on
// failure or "ok". A large entry is read in pieces.
std::string pythonTest(const std::filesystem::path& archive);

// `7zz l -slt`: the Path and Modified lines of each entry.
struct SevenZipEntry {
    std::string path;
    std::string modified;
};
std::vector<SevenZipEntry> sevenZipEntries(const std::filesystem::path& archive);

}  // namespace ziptools
