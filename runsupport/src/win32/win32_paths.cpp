#include "win32_paths.h"

#include "win32_api.h"

namespace runsupport::win32 {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool hasDrive(std::string_view path) {
    const char letter = upper(path.empty() ? '\0' : path[0]);
    return path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z';
}

// The path with the current drive left out where that names the same file.
std::string_view spelled(std::string_view dosPath, std::uint8_t currentDrive) {
    const bool onCurrentDrive =
        hasDrive(dosPath) && upper(dosPath[0]) == static_cast<char>(currentDrive);
    if (onCurrentDrive && (dosPath.size() == 2 || dosPath[2] != '\\')) dosPath.remove_prefix(2);
    return dosPath;
}

std::wstring widen(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int made = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, wide.data(), needed);
    wide.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
    return wide;
}

}  // namespace

HostPath resolve(std::string_view dosPath, std::uint8_t currentDrive) {
    HostPath path;
    path.name = widen(spelled(dosPath, currentDrive));
    path.drive = hasDrive(dosPath) ? static_cast<std::uint8_t>(upper(dosPath[0])) : currentDrive;
    return path;
}

std::string spellDosPath(std::string_view dosPath, std::uint8_t currentDrive) {
    return std::string(spelled(dosPath, currentDrive));
}

}  // namespace runsupport::win32
