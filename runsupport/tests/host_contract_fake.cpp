// The host contract on the fake host of the tests: its in-memory DOS file
// system is the world.

#include <memory>
#include <optional>
#include <string>

#include "fake_dos_host.h"
#include "host_contract.h"

namespace kestav::testing {
namespace {

class FakeWorld final : public ContractWorld {
public:
    DosHost& host() override { return fake_; }

    void add(const Entry& entry) override {
        // Entry names are relative, so "a.wrk" becomes "C:a.wrk". The steps build their paths from
        // the host's current drive, so they reach these files only while that drive is C.
        const std::string path = "C:" + entry.name;
        switch (entry.kind) {
        case Entry::Kind::File: fake_.addFile(path, bytesOf(entry.bytes)); break;
        case Entry::Kind::ReadOnlyFile: fake_.addFile(path, bytesOf(entry.bytes), true); break;
        // A directory is handed over with a closing backslash: "sub" becomes "C:sub\".
        case Entry::Kind::Directory: fake_.addDirectory(path + "\\"); break;
        case Entry::Kind::NullDevice: fake_.addDevice(path); break;
        }
    }

    std::optional<std::string> contents(const std::string& name) override {
        // A missing file stays distinct from an empty one, which gives an empty string; onDisk and
        // notOnDisk depend on the difference.
        const std::optional<Bytes> bytes = fake_.file("C:" + name);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }

private:
    static Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

    FakeDosHost fake_;
};

}  // namespace

std::unique_ptr<ContractWorld> makeContractWorld() { return std::make_unique<FakeWorld>(); }

}  // namespace kestav::testing
