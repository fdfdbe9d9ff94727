#pragma once
// The one check that a run or a step left nothing behind on the fake host.

#include <gtest/gtest.h>

#include <cstddef>

#include "fake_dos_host.h"

namespace kestav::testing {

// No file handle is open on `fake`, and no block is held beyond the
// `keptBlocks` that belong to a run still under way (the run support's own
// block between StartRun and EndRun).
inline ::testing::AssertionResult nothingHeld(const FakeDosHost& fake, std::size_t keptBlocks = 0) {
    if (fake.openHandles() == 0 && fake.liveBlocks() == keptBlocks)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << fake.openHandles() << " handles open and " << fake.liveBlocks()
           << " blocks held, expected none and " << keptBlocks;
}

}  // namespace kestav::testing
