#include "posix_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace runsupport::posix {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `directory` called `name`: the exact name if it exists, else
// the first entry in byte order whose name differs only in case.
bool findEntry(const std::string& directory, std::string_view name, std::string& found) {
    const std::string exact = directory.empty() ? std::string(name) : directory + "/" + std::string(name);
    if (entryExists(exact)) {
        found = exact;
        return true;
    }
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    std::string best;
    bool have = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (sameIgnoringCase(candidate, name) && (!have || candidate < best)) {
            best = candidate;
            have = true;
        }
    }
    ::closedir(dir);
    if (!have) return false;
    found = directory.empty() ? best : directory + "/" + best;
    return true;
}

// "NAME." and "NAME" are the same DOS name.
std::string_view withoutTrailingStop(std::string_view component) {
    if (component != "." && component != ".." && !component.empty() && component.back() == '.') {
        component.remove_suffix(1);
    }
    return component;
}

}  // namespace

DosError resolveDosPath(const char* dosPath, HostPath& out) {
    std::string_view rest(dosPath);
    if (rest.size() < 2 || rest[1] != ':' || (rest[0] != 'c' && rest[0] != 'C')) {
        return dos_error::PathNotFound;
    }
    rest.remove_prefix(2);
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);  // the root is the current directory

    std::string current;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        const std::string_view component = withoutTrailingStop(rest.substr(0, cut));
        if (component.empty()) return dos_error::PathNotFound;
        std::string found;
        const bool have = findEntry(current, component, found);
        if (cut == std::string_view::npos) {
            out.exists = have;
            out.path = have ? found : (current.empty() ? std::string(component)
                                                       : current + "/" + std::string(component));
            return dos_error::None;
        }
        if (!have || !isDirectory(found)) return dos_error::PathNotFound;
        current = found;
        rest.remove_prefix(cut + 1);
    }
}

std::string spellDosPath(const char* dosPath) {
    std::string_view rest(dosPath);
    std::string drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'c' && rest[0] != 'C') drive = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    std::string spelled = drive;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        spelled += withoutTrailingStop(rest.substr(0, cut));
        if (cut == std::string_view::npos) return spelled;
        spelled += '/';
        rest.remove_prefix(cut + 1);
    }
}

DosError dosErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return dos_error::FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE:
        return dos_error::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return dos_error::AccessDenied;
    case EWOULDBLOCK:
        return dos_error::SharingViolation;
    case EDEADLK:
    case ENOLCK:
        return dos_error::LockViolation;
    default:
        return dos_error::GeneralFailure;
    }
}

}  // namespace runsupport::posix
