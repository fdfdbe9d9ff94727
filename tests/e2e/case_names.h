#pragma once
// Tables of cases: each row has a `description`, which names its instance
// (ByDescription) and is what a failure shows of it (each row type's
// PrintTo).

#include <gtest/gtest.h>

#include <string>

namespace e2e {

struct ByDescription {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.description;
    }
};

}  // namespace e2e
