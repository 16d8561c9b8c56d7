#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// The name an enum's value is listed under, for printers and case names; the
// number for a value the list lacks.
template <typename Enum>
std::string EnumName(Enum value, std::initializer_list<std::pair<Enum, const char*>> names)
{
    for (const auto& [listed, name] : names) {
        if (listed == value)
            return name;
    }
    return std::to_string(static_cast<long long>(value));
}
