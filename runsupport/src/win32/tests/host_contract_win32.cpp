// The host contract on the Windows host: its world is a scratch directory
// that is the current directory while a case runs.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host_contract.h"
#include "scratch_directory.h"
#include "win32_api.h"
#include "win32_host.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

class Win32World final : public ContractWorld {
public:
    DosHost& host() override { return host_; }

    void add(const Entry& entry) override {
        const fs::path path = entry.name;
        switch (entry.kind) {
        case Entry::Kind::File: putText(path, entry.bytes); break;
        case Entry::Kind::ReadOnlyFile:
            putText(path, entry.bytes);
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
            break;
        case Entry::Kind::Directory: fs::create_directory(path); break;
        case Entry::Kind::NullDevice: break;  // NUL is in every directory
        }
    }

    std::optional<std::string> contents(const std::string& name) override {
        if (!fs::is_regular_file(name)) return std::nullopt;
        return textOf(name);
    }

private:
    // The host goes first, closing what a case left open.
    ScratchDirectory scratch_;
    runsupport::win32::Win32Host host_{std::span<const std::uint8_t>{}};
};

}  // namespace

std::unique_ptr<ContractWorld> makeContractWorld() { return std::make_unique<Win32World>(); }

}  // namespace kestav::testing
