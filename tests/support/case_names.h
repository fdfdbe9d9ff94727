#pragma once
// Tables of cases: each row has a `label`, which names its instance in the
// test's name (ByLabel) and is what a failure shows of it (each row type's
// PrintTo). A label says what the case is, in the letters, digits and
// underscores that a test name may hold.

#include <gtest/gtest.h>

#include <string>

namespace kestav::testing {

struct ByLabel {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return std::string(row.param.label);
    }
};

}  // namespace kestav::testing
