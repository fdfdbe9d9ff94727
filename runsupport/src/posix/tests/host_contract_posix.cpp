// The host contract on the POSIX host: its world is a scratch directory
// that is the current directory while a case runs.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_contract.h"
#include "posix_host.h"
#include "scratch_directory.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

// The host path of a DOS name in the current directory.
fs::path hostPathOf(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

class PosixWorld final : public ContractWorld {
public:
    DosHost& host() override { return host_; }

    void add(const Entry& entry) override {
        const fs::path path = hostPathOf(entry.name);
        switch (entry.kind) {
        case Entry::Kind::File: putText(path, entry.bytes); break;
        case Entry::Kind::ReadOnlyFile:
            // No write permission bit at all is the DOS read-only attribute.
            putText(path, entry.bytes);
            ::chmod(path.c_str(), 0444);
            break;
        case Entry::Kind::Directory: fs::create_directory(path); break;
        case Entry::Kind::NullDevice: fs::create_symlink("/dev/null", path); break;
        }
    }

    std::optional<std::string> contents(const std::string& name) override {
        const fs::path path = hostPathOf(name);
        if (!fs::is_regular_file(path)) return std::nullopt;
        return textOf(path);
    }

private:
    // The host goes first, closing what a case left open.
    ScratchDirectory scratch_;
    runsupport::posix::PosixHost host_{std::vector<std::uint8_t>{}};
};

}  // namespace

std::unique_ptr<ContractWorld> makeContractWorld() { return std::make_unique<PosixWorld>(); }

}  // namespace kestav::testing
