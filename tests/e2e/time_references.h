#pragma once
// Test-only: the cases of the time tests and the peers' results that make-time-references
// wrote for them. Which peer is the reference differs by case, for reasons the table gives;
// the host test (our engine in-process) and the Wine test (the real stub) share it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace timecases {

// The zone the references are made in and the extraction runs in: an hour east of UTC in
// winter and two in summer, so that a summer time extracted in winter shows a wrong offset.
const char* const ZONE = "Europe/Berlin";

enum class Peer { Unzip, SevenZip };

struct Case {
    const char* kind;  // the archive: KIND.zip and KIND.times
    Peer reference;
    const char* why;
};

const Case CASES[] = {
    {"ut", Peer::Unzip, "UT field: unzip and 7-Zip agree"},
    {"ntfs", Peer::SevenZip, "NTFS field: unzip on Unix ignores it"},
    {"both", Peer::SevenZip, "NTFS wins over UT, as with 7-Zip and on Windows"},
    {"none", Peer::Unzip, "DOS time: 7-Zip applies today's zone offset to every date"},
};

// Name -> the reference peer's modification time (seconds since 1970).
inline std::map<std::string, std::int64_t> referenceTimes(const std::filesystem::path& folder,
                                                          const Case& c) {
    std::map<std::string, std::int64_t> times;
    std::ifstream in(folder / (std::string(c.kind) + ".times"));
    std::string name, unzip, sevenZip;
    while (std::getline(in, name, '\t') && std::getline(in, unzip, '\t') &&
           std::getline(in, sevenZip))
        times[name] = std::stoll(c.reference == Peer::Unzip ? unzip : sevenZip);
    return times;
}

}  // namespace timecases
