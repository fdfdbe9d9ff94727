// Runs the table of the host contract against the host of this test
// program's world: each case in a world of its own, each step checked as it
// comes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_contract.h"

namespace kestav::testing {
namespace {

// The test framework builds a new fixture for each case, and with it a new world, so no open
// handle or file carries over and the steps can count handles from 5.
class HostContract : public ::testing::TestWithParam<ContractCase> {
protected:
    // The DOS path of a name in the current directory, as name parsing
    // builds it: the current drive's letter, in lower case, and a colon.
    std::string dosPath(const std::string& name) {
        // With current drive 'C' this gives 'c', so "a.wrk" becomes "c:a.wrk". No backslash
        // follows the colon, which keeps the path relative to the current directory of that drive.
        const char drive = static_cast<char>(world->host().currentDrive() - 'A' + 'a');
        return std::string{drive, ':'} + name;
    }

    void run(const Step& step);
    void expectOutcome(const Step& step, const DosResult& result);

    std::unique_ptr<ContractWorld> world = makeContractWorld();
};

// Checks what the calls returning a DosResult have in common; the bytes of a read and the bits of
// a device word are left to run.
void HostContract::expectOutcome(const Step& step, const DosResult& result) {
    if (step.error != dos_error::None) {
        EXPECT_TRUE(result.failed()) << "succeeded with " << result.value;
        EXPECT_EQ(result.error, step.error);
        // Asked right after the failed call, before a later failure can replace the number.
        EXPECT_EQ(world->host().extendedError(), step.error) << "the extended error";
        return;
    }
    EXPECT_FALSE(result.failed()) << "failed with DOS error " << result.error;
    // The steps for these calls state no number, so step.value is still 0 and comparing it would
    // wrongly demand a result of 0.
    if (step.call != HostCall::Close && step.call != HostCall::FileDateTime &&
        step.call != HostCall::DeviceInfo) {
        EXPECT_EQ(result.value, step.value);
    }
}

void HostContract::run(const Step& step) {
    DosHost& host = world->host();
    // Disk checks go through the world, not the host, so they take no handle and work even when
    // all 20 are in use.
    if (step.checksDisk) {
        const std::optional<std::string> there = world->contents(step.name);
        if (step.absent) {
            EXPECT_FALSE(there.has_value()) << "the file is there";
        } else {
            // A failed ASSERT returns from run, so the empty optional is not dereferenced; the
            // case still goes on with its next step.
            ASSERT_TRUE(there.has_value()) << "no such file";
            EXPECT_EQ(*there, step.bytes);
        }
        return;
    }
    switch (step.call) {
    case HostCall::Open:
        return expectOutcome(step, host.open(dosPath(step.name).c_str(), step.access));
    case HostCall::CreateNew:
        return expectOutcome(step, host.createNew(dosPath(step.name).c_str()));
    case HostCall::Create: return expectOutcome(step, host.create(dosPath(step.name).c_str()));
    case HostCall::Read: {
        std::vector<std::uint8_t> buffer(step.number);
        const DosResult result =
            host.read(step.handle, buffer.data(), static_cast<std::uint16_t>(step.number));
        expectOutcome(step, result);
        // Bytes are compared only if the read was meant to succeed and did. Just the first
        // result.value bytes count: a read of 10 from "abc" gives 3, and the other 7 bytes of the
        // buffer are ignored.
        if (!result.failed() && step.error == dos_error::None) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + result.value), step.bytes);
        }
        return;
    }
    case HostCall::Write: {
        const std::vector<std::uint8_t> bytes(step.bytes.begin(), step.bytes.end());
        return expectOutcome(
            step, host.write(step.handle, bytes.data(), static_cast<std::uint16_t>(bytes.size())));
    }
    case HostCall::Seek: return expectOutcome(step, host.seek(step.handle, step.number));
    case HostCall::Close: return expectOutcome(step, host.close(step.handle));
    case HostCall::DeviceInfo: {
        const DosResult result = host.deviceInfo(step.handle);
        expectOutcome(step, result);
        // expectOutcome has already judged the failure, and there is no device word to examine.
        if (result.failed()) return;
        if (step.word == Word::Device) {
            EXPECT_NE(result.value & runsupport::DeviceWordIsDevice, 0) << "the device bit";
        }
        if (step.word == Word::DiskFile) {
            EXPECT_EQ(result.value & runsupport::DeviceWordIsDevice, 0) << "the device bit";
            // Drive letters become numbers from 0, so 'C' must appear as 2 in the low six bits.
            EXPECT_EQ(result.value & 0x3F, host.currentDrive() - 'A') << "the drive";
        }
        return;
    }
    case HostCall::FileDateTime: {
        DosStamp stamp;
        return expectOutcome(step, host.fileDateTime(step.handle, stamp));
    }
    // The call returns a bare error number, not a DosResult, and gives() stored the expected one
    // in value, so step.error plays no part here.
    case HostCall::ExtendedError: EXPECT_EQ(host.extendedError(), step.value); return;
    case HostCall::Allocate:
    case HostCall::ChangeDirectory:
        ADD_FAILURE() << "no step of the contract makes this call";
        return;
    }
}

TEST_P(HostContract, Holds) {
    const ContractCase& c = GetParam();
    for (const Entry& entry : c.before) world->add(entry);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        // The trace lasts for one pass of the loop and adds the step, counted from 1, to its
        // failures. Later steps run even after a failure, so one wrong handle can make the
        // following steps fail too.
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + describe(c.steps[i]));
        run(c.steps[i]);
    }
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, HostContract, ::testing::ValuesIn(contractCases()),
                         [](const ::testing::TestParamInfo<ContractCase>& tested) {
                             return tested.param.name;
                         });

}  // namespace
}  // namespace kestav::testing
