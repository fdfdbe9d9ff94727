/*
 * Wraps a fake host that lives outside it and keeps no file state of its own, so handles, results
 * and errors are those of the inner host. A hooked call such as open first goes through the
 * private hook, which hands the matching HostCall value to the test's callback, and then reaches
 * the inner host with its arguments unchanged. The callback therefore acts while the inner host is
 * still in the state before the call. Others, such as currentDrive and exit, go straight through.
 */
#pragma once
// A host that passes every call on to a fake host, after running a hook
// for the calls that the fake counts. Lets a test act from inside a host
// call, for instance raise a second fatal error while a file is closed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "fake_dos_host.h"
#include "runsupport/dos_host.h"

namespace kestav::testing {

class HookedHost final : public runsupport::DosHost {
public:
    // Holds a reference, not a copy: the fake must outlive this host, and what the test reads from
    // the fake directly is what these calls left there.
    explicit HookedHost(FakeDosHost& inner) : inner_(inner) {}

    // May stay empty, which makes this host a plain pass-through. If it throws, the inner host
    // never gets the call. A callback that itself makes a hooked call on this host is entered
    // again, so it needs a condition that ends the nesting.
    std::function<void(HostCall)> before;

    std::uint8_t currentDrive() override { return inner_.currentDrive(); }
    runsupport::DosResult open(const char* path, std::uint8_t access) override {
        hook(HostCall::Open);
        return inner_.open(path, access);
    }
    runsupport::DosResult createNew(const char* path) override {
        hook(HostCall::CreateNew);
        return inner_.createNew(path);
    }
    runsupport::DosResult create(const char* path) override {
        hook(HostCall::Create);
        return inner_.create(path);
    }
    runsupport::DosResult read(runsupport::DosHandle handle, std::uint8_t* buffer,
                               std::uint16_t count) override {
        hook(HostCall::Read);
        return inner_.read(handle, buffer, count);
    }
    runsupport::DosResult write(runsupport::DosHandle handle, const std::uint8_t* buffer,
                                std::uint16_t count) override {
        hook(HostCall::Write);
        return inner_.write(handle, buffer, count);
    }
    runsupport::DosResult seek(runsupport::DosHandle handle, std::uint32_t offset) override {
        hook(HostCall::Seek);
        return inner_.seek(handle, offset);
    }
    // While the callback runs for Close, the handle has not yet been passed to the inner close.
    runsupport::DosResult close(runsupport::DosHandle handle) override {
        hook(HostCall::Close);
        return inner_.close(handle);
    }
    runsupport::DosResult deviceInfo(runsupport::DosHandle handle) override {
        hook(HostCall::DeviceInfo);
        return inner_.deviceInfo(handle);
    }
    runsupport::DosResult fileDateTime(runsupport::DosHandle handle,
                                       runsupport::DosStamp& stamp) override {
        hook(HostCall::FileDateTime);
        return inner_.fileDateTime(handle, stamp);
    }
    runsupport::DosError extendedError() override { return inner_.extendedError(); }
    void* allocate(std::size_t bytes) override {
        hook(HostCall::Allocate);
        return inner_.allocate(bytes);
    }
    void release(void* block) override { inner_.release(block); }
    std::span<const std::uint8_t> commandTail() override { return inner_.commandTail(); }
    bool writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override {
        return inner_.writeStandardOutput(bytes, count);
    }
    void writeStandardError(const std::uint8_t* bytes, std::size_t count) override {
        inner_.writeStandardError(bytes, count);
    }
    // Being noreturn, this relies on the inner exit leaving by an exception or ending the process;
    // coming back from it would be undefined behaviour.
    [[noreturn]] void exit(std::uint8_t status) override { inner_.exit(status); }
    std::uint32_t codeOffset(const void* address) override { return inner_.codeOffset(address); }
    std::size_t hostFileName(const char* path, char* out, std::size_t capacity) override {
        return inner_.hostFileName(path, out, capacity);
    }
    runsupport::DosResult changeDirectory(const char* path) override {
        return inner_.changeDirectory(path);
    }
    void endRunWhenOutputReaderGoes() override { inner_.endRunWhenOutputReaderGoes(); }

private:
    // The test for an empty callback is needed because calling an empty std::function throws
    // std::bad_function_call.
    void hook(HostCall call) {
        if (before) before(call);
    }
    FakeDosHost& inner_;
};

}  // namespace kestav::testing
