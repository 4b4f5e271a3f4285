// See test_zip_tools.h.
#include "tests/support/test_zip_tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ziptools {

namespace fs = std::filesystem;

// Runs outside tools through the shell and turns the text they print into structs that tests can
// compare. The archive readers all go through run, which captures output and exit code; those with
// a Python script pass through runPython first, while the 7-Zip listing calls run directly. The
// scripts print separated columns that the C++ side picks out by position, so a script and its
// parser must change together. A tool that fails is recorded as a test failure and parsing goes on
// with what it printed, except in pythonTest, which hands the output back.
CommandResult run(const std::string& command) {
    // The -1 stands until the command has ended, so a pipe that cannot be opened answers -1 with
    // empty output.
    CommandResult result{-1, {}};
    FILE* pipe = popen(("LC_ALL=C.UTF-8 PYTHONIOENCODING=utf-8 " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    // Reading goes on until fread gives 0, so the command has closed its output before pclose
    // waits for it. Appending by count keeps zero bytes in the output.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    // pclose answers a wait status, not the exit code itself, hence the macros; a shell ended by a
    // signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

CommandResult runPython(const char* script, const std::string& arguments) {
    // The quoted heredoc word keeps the shell from expanding anything in the script, and the
    // double quotes around the substitution pass it as one argument. With -c, Python's sys.argv[1]
    // is the first of `arguments`. No script line may consist of PYTHON alone, which would end the
    // heredoc.
    return run("python3 -c \"$(cat <<'PYTHON'\n" + std::string(script) + "\nPYTHON\n)\" " +
               arguments);
}

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

// One line per entry, fields separated by tabs.
const char* const LIST_SCRIPT = R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        extra, ids, unix, zip64 = info.extra, [], '-', []
        while len(extra) >= 4:
            kind, length = struct.unpack('<HH', extra[:4])
            ids.append(str(kind))
            if kind == 0x5455 and length >= 5 and extra[4] & 1:
                unix = str(struct.unpack('<I', extra[5:9])[0])
            if kind == 1:
                zip64 = [str(v) for v in struct.unpack('<%dQ' % (length // 8), extra[4:4 + length])]
            extra = extra[4 + length:]
        print('\t'.join([info.filename, str(info.flag_bits), '%04d%02d%02d.%02d%02d%02d' % info.date_time,
                         unix, ','.join(ids), str(info.file_size), str(info.header_offset),
                         str(info.extract_version), str(info.compress_size), ','.join(zip64)]))
)";

// Bytes 18 to 29 of the fixed 30-byte header hold both sizes and the name and extra lengths (4 + 4
// + 2 + 2). Empty lists are printed as '-' so that localHeaderAt, which reads words split at
// spaces, still finds five.
const char* const LOCAL_SCRIPT = R"(
import struct, sys
with open(sys.argv[1], 'rb') as archive:
    archive.seek(int(sys.argv[2]))
    header = archive.read(30)
    assert header[:4] == b'PK\x03\x04'
    needed, = struct.unpack('<H', header[4:6])
    compressed, uncompressed, name, extra = struct.unpack('<IIHH', header[18:30])
    archive.read(name)
    extra = archive.read(extra)
    ids, zip64 = [], []
    while len(extra) >= 4:
        kind, length = struct.unpack('<HH', extra[:4])
        ids.append(str(kind))
        if kind == 1:
            zip64 = [str(v) for v in struct.unpack('<%dQ' % (length // 8), extra[4:4 + length])]
        extra = extra[4 + length:]
    print(needed, compressed, uncompressed, ','.join(ids) or '-', ','.join(zip64) or '-')
)";

// zipfile compares the CRC-32 only when an entry has been read to its end, hence the loop down to
// an empty read. A mismatch raises, so "ok" is printed only after the last entry has passed.
const char* const TEST_SCRIPT = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        with archive.open(info) as entry:
            while entry.read(1 << 24):
                pass
print('ok')
)";

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields no field after a trailing separator: "a\t" would give one field instead of
    // two. LIST_SCRIPT ends its line with a tab when an entry has no ZIP64 values, and
    // pythonEntries would then count 9 fields, not 10.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

}  // namespace

std::vector<PythonEntry> pythonEntries(const fs::path& archive) {
    const CommandResult result = runPython(LIST_SCRIPT, shellQuoted(archive));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a void
    // function.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<PythonEntry> entries;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line, '\t');
        // Standard error is mixed into the output, so a warning or traceback line can turn up
        // here; it is reported and skipped before the fields are indexed.
        if (fields.size() != 10) {
            ADD_FAILURE() << "python3 printed: " << line;
            continue;
        }
        // The two empty braces are extraIds and zip64Values, filled below from columns 4 and 9.
        // The order here must follow the members of PythonEntry.
        PythonEntry entry{fields[0],
                          static_cast<unsigned>(std::stoul(fields[1])),
                          fields[2],
                          fields[3],
                          {},
                          std::stoull(fields[5]),
                          std::stoull(fields[6]),
                          static_cast<unsigned>(std::stoul(fields[7])),
                          std::stoull(fields[8]),
                          {}};
        for (const std::string& id : split(fields[4], ','))
            if (!id.empty()) entry.extraIds.push_back(static_cast<unsigned>(std::stoul(id)));
        for (const std::string& value : split(fields[9], ','))
            if (!value.empty()) entry.zip64Values.push_back(std::stoull(value));
        entries.push_back(entry);
    }
    return entries;
}

LocalHeader localHeaderAt(const fs::path& archive, unsigned long long offset) {
    const CommandResult result =
        runPython(LOCAL_SCRIPT, shellQuoted(archive) + " " + std::to_string(offset));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Zeroed first, so that after a failed run, whose output does not parse as numbers, the caller
    // gets zeros and empty lists.
    LocalHeader header{};
    std::string ids, values;
    std::istringstream(result.output) >> header.versionNeeded >> header.compressedSize >>
        header.uncompressedSize >> ids >> values;
    for (const std::string& id : split(ids, ','))
        if (id != "-" && !id.empty())
            header.extraIds.push_back(static_cast<unsigned>(std::stoul(id)));
    for (const std::string& value : split(values, ','))
        if (value != "-" && !value.empty()) header.zip64Values.push_back(std::stoull(value));
    return header;
}

std::string pythonTest(const fs::path& archive) {
    const CommandResult result = runPython(TEST_SCRIPT, shellQuoted(archive));
    // Any extra output, even a warning with exit code 0, keeps the answer from being "ok" and is
    // returned whole.
    return result.exitCode == 0 && result.output == "ok\n" ? "ok" : result.output;
}

std::vector<SevenZipEntry> sevenZipEntries(const fs::path& archive) {
    const CommandResult result = run("7zz l -slt " + shellQuoted(archive));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<SevenZipEntry> entries;
    std::istringstream lines(result.output);
    std::string line;
    bool listing = false;  // past the "----------" line that ends the archive's own properties
    while (std::getline(lines, line)) {
        // The archive's own properties include a Path line too, which would otherwise be taken for
        // a first entry.
        if (line == "----------") listing = true;
        if (!listing) continue;
        // rfind from position 0 tests for a prefix; 7 and 11 are the lengths of "Path = " and
        // "Modified = ".
        if (line.rfind("Path = ", 0) == 0) entries.push_back({line.substr(7), ""});
        // Modified belongs to the latest Path seen; an entry without such a line keeps an empty
        // time.
        if (line.rfind("Modified = ", 0) == 0 && !entries.empty())
            entries.back().modified = line.substr(11);
    }
    return entries;
}

}  // namespace ziptools
