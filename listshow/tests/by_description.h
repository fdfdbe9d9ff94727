#pragma once
// Names each row of a table of cases by its `description`.

#include <gtest/gtest.h>

#include <string>

namespace listshow {

struct ByDescription {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.description;
    }
};

}  // namespace listshow
