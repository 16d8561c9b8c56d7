#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a table after its own name field, so that ctest and a
// failure both call it by that name.
struct CaseName
{
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
