// The stand-in's resources: a table filled by tests (see resource_table.h).
#include "platform/posix/resources.h"

#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "platform/posix/last_error.h"
#include "platform/posix/resource_table.h"

namespace {

constexpr DWORD ERROR_RESOURCE_NOT_FOUND_CODE = 1814;

using Key = std::pair<UINT_PTR, std::string>;

// Entries are never erased while the program may hold a pointer into one, except by
// clearResources, which only tests call between runs.
std::map<Key, std::string>& table() {
    static std::map<Key, std::string> resources;
    return resources;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A name is either a string or an integer id below 65,536 carried in the pointer.
std::string nameKey(LPCSTR name) {
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(name);
    if (value <= 0xFFFF) return "#" + std::to_string(value);
    return upperCase(name);
}

}  // namespace

namespace standin {

void setResource(LPCSTR type, const std::string& name, const std::string& bytes) {
    table()[Key(reinterpret_cast<UINT_PTR>(type), upperCase(name))] = bytes;
}

void clearResources() {
    table().clear();
}

}  // namespace standin

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr || reinterpret_cast<UINT_PTR>(type) > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NOT_FOUND_CODE);
        return nullptr;
    }
    auto found = table().find(Key(reinterpret_cast<UINT_PTR>(type), nameKey(name)));
    if (found == table().end()) {
        SetLastError(ERROR_RESOURCE_NOT_FOUND_CODE);
        return nullptr;
    }
    return &found->second;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    return resource;
}

LPVOID LockResource(HGLOBAL loaded) {
    if (loaded == nullptr) return nullptr;
    return &(*static_cast<std::string*>(loaded))[0];
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) return 0;
    return static_cast<DWORD>(static_cast<std::string*>(resource)->size());
}
