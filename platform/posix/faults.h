#pragma once
// Fault injection for tests of the host build: lets the stand-in's WriteFile and ReadFile fail
// part-way, as a full disk or a failing device would. Not part of the Win32 surface.

#include <cstdint>
#include <string>

namespace standin {

enum class WriteFault {
    ShortWrite,  // WriteFile succeeds but reports fewer bytes than it was asked to write
    DiskFull,    // WriteFile writes what fits and fails with ERROR_DISK_FULL
};

// From now on, files whose path starts with pathPrefix (the system's form; empty for every
// file) accept `bytes` more bytes through WriteFile in all; the write that crosses that budget
// writes the part that fits and then shows the fault, and so does every later write.
void injectWriteFault(WriteFault fault, std::uint64_t bytes, const std::string& pathPrefix = "");

// Likewise for ReadFile: after `bytes` more bytes, reads fail with ERROR_READ_FAULT.
void injectReadFault(std::uint64_t bytes, const std::string& pathPrefix = "");

// From now on, nothing under pathPrefix can be created, opened for writing or deleted (files
// and folders alike): those calls fail with ERROR_ACCESS_DENIED, as in a folder without write
// permission, which POSIX cannot show to a process running as root.
void denyWritesUnder(const std::string& pathPrefix);

// From now on, the file calls (create, read, write, time, close, delete) each wait a random
// time of at most mostMicroseconds before they run, so that threads meet them in other orders
// than they would; 0 ends the delays.
void injectDelays(std::uint32_t mostMicroseconds);

// Ends every injected fault, the delays included.
void clearFaults();

}  // namespace standin
