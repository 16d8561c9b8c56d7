#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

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

// A countdown's case named after the time set, as "0h1m30s"; "Minus" stands
// for the sign.
inline std::string DurationName(qint64 hours, qint64 minutes, qint64 seconds)
{
    const auto part = [](qint64 value, const char* unit) {
        return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value)) + unit;
    };
    return part(hours, "h") + part(minutes, "m") + part(seconds, "s");
}
