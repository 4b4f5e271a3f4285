// Read-only file mappings of the stand-in over mmap (see mapping.h).
#include "platform/posix/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/posix/last_error.h"
#include "platform/posix/standin.h"

namespace {

constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
// Windows refuses to map an empty file with this code.
constexpr DWORD ERROR_FILE_INVALID_CODE = 1006;

// What a mapping handle points to. The descriptor is kept as received, neither duplicated nor
// closed here, so it must still be open when MapViewOfFile uses it. The size is the file's length
// when the mapping was made.
struct Mapping {
    int descriptor;
    std::size_t size;
};

// Owns each record under its own address, which is also the handle, so a handle can be looked up
// before it is dereferenced.
std::map<const Mapping*, std::unique_ptr<Mapping>>& mappings() {
    static std::map<const Mapping*, std::unique_ptr<Mapping>> all;
    return all;
}

// Views by address, with their lengths for munmap.
std::map<const void*, std::size_t>& views() {
    static std::map<const void*, std::size_t> all;
    return all;
}

template <typename Result>
Result fail(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    // Zero in both size halves asks for the file's current size, the one choice accepted here.
    if (protect != PAGE_READONLY || maximumSizeHigh != 0 || maximumSizeLow != 0 || name != nullptr)
        return fail<HANDLE>(ERROR_INVALID_PARAMETER_CODE, nullptr);
    const int descriptor = standin::descriptorOf(file);
    if (descriptor < 0) return fail<HANDLE>(ERROR_INVALID_HANDLE_CODE, nullptr);
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return fail<HANDLE>(standin::errorFromErrno(errno), nullptr);
    if (status.st_size == 0) return fail<HANDLE>(ERROR_FILE_INVALID_CODE, nullptr);
    auto mapping =
        std::make_unique<Mapping>(Mapping{descriptor, static_cast<std::size_t>(status.st_size)});
    // Taken before the move empties the unique_ptr; the record itself stays put, so the address
    // remains valid as key and handle.
    const Mapping* handle = mapping.get();
    mappings()[handle] = std::move(mapping);
    return const_cast<Mapping*>(handle);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytesToMap) {
    auto found = mappings().find(static_cast<const Mapping*>(mapping));
    if (found == mappings().end()) return fail<LPVOID>(ERROR_INVALID_HANDLE_CODE, nullptr);
    const Mapping& record = *found->second;
    if (desiredAccess != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 ||
        bytesToMap > record.size)
        return fail<LPVOID>(ERROR_INVALID_PARAMETER_CODE, nullptr);
    // 0 asks for the whole file: with 5000 bytes, 0 maps 5000 and 1000 maps 1000, while 6000 has
    // already been refused above.
    const std::size_t length = bytesToMap == 0 ? record.size : bytesToMap;
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, record.descriptor, 0);
    if (view == MAP_FAILED) return fail<LPVOID>(standin::errorFromErrno(errno), nullptr);
    // munmap needs a length that UnmapViewOfFile's caller does not supply, so it is remembered
    // here.
    views()[view] = length;
    SetLastError(0);
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    // Just the exact address MapViewOfFile returned is found; null, a pointer into the middle of a
    // view or a view already released gives FALSE.
    auto found = views().find(view);
    if (found == views().end()) return fail<BOOL>(ERROR_INVALID_PARAMETER_CODE, FALSE);
    munmap(const_cast<void*>(found->first), found->second);
    // Erased after munmap, which reads the address and length from this entry.
    views().erase(found);
    SetLastError(0);
    return TRUE;
}
