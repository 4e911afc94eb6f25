#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a parameterised test by its `name` member, so that test
// lists and failures say which case it is.
struct Case_name {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
