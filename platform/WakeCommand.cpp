/*
 * Turns one line of input into an arm, disarm or refused command. ParseWakeCommand refuses at the
 * first test that fails, so an Arm result holds a moment from kWakeEarliest to kWakeLatest.
 */
#include "WakeCommand.h"

namespace {

constexpr std::string_view kArm = "arm ";
constexpr std::string_view kDisarm = "disarm";

// The command keeps a view of why, not a copy, so pass text that outlives it, such as a literal.
WakeCommand Refused(std::string_view why)
{
    return {WakeCommand::Kind::Refused, 0, why};
}

} // namespace

WakeCommand ParseWakeCommand(std::string_view line)
{
    if (line.empty())
        return Refused("empty");
    if (line.size() > kWakeLineMax)
        return Refused("too long");
    if (line == kDisarm)
        return {WakeCommand::Kind::Disarm, 0, {}};
    if (!line.starts_with(kArm))
        return Refused("unknown command");
    const std::string_view digits = line.substr(kArm.size());
    if (digits.empty())
        return Refused("not a time");
    std::int64_t seconds = 0;
    bool tooLate = false;
    // Digits are still checked once tooLate is set, so a long number with a stray letter is "not a
    // time", not "out of range".
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return Refused("not a time");
        // Stops growing past the range, so that no count of digits overflows.
        if (!tooLate)
            seconds = seconds * 10 + (c - '0');
        tooLate = tooLate || seconds > kWakeLatest;
    }
    if (tooLate || seconds < kWakeEarliest)
        return Refused("out of range");
    return {WakeCommand::Kind::Arm, seconds, {}};
}
