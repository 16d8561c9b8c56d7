#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

#include <ostream>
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

// Prints a case of a table by its name field, where a failure shows the
// case it ran. A test file takes it in beside its cases, in their namespace:
//   using CaseNamePrinting::PrintTo;
namespace CaseNamePrinting {

template <typename Case>
concept Named = requires(const Case& c, std::ostream& os)
{
    os << c.name;
};

template <Named Case> void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace CaseNamePrinting

// A countdown's case named after the time set, as "0h1m30s"; "Minus" stands
// for the sign.
inline std::string DurationName(qint64 hours, qint64 minutes, qint64 seconds)
{
    const auto part = [](qint64 value, const char* unit) {
        return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value)) + unit;
    };
    return part(hours, "h") + part(minutes, "m") + part(seconds, "s");
}
