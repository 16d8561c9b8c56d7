#pragma once

// The wake helper's line protocol, in plain C++: the helper holds the
// privilege to wake the machine, so it is built without Qt and trusts no byte
// it reads. The program writes one command a line on the helper's standard
// input and reads one answer a line on its standard output:
//   arm <UTC seconds since the epoch>   wake the machine then; "armed <seconds>"
//   disarm                              no wake; "disarmed"
// Anything else is answered "refused <why>" and changes nothing. At start the
// helper says "ready", or "unavailable <ERRNO> <what>: <reason>" and ends; a
// timer the kernel will not set is "failed <ERRNO> <reason>". The end of its
// input ends the helper, and its timer with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct WakeCommand
{
    enum class Kind
    {
        Arm,
        Disarm,
        Refused,
    };
    Kind kind = Kind::Refused;
    // Arm: the moment, seconds since the epoch (UTC).
    std::int64_t utcSeconds = 0;
    // Refused: why, in a few words of the answer.
    std::string_view why;
};

// The moments a command may name: the epoch's first second to the last one
// of the year 9999.
inline constexpr std::int64_t kWakeEarliest = 1;
inline constexpr std::int64_t kWakeLatest = 253402300799;
// A longer line is refused whole, however long it goes on.
inline constexpr std::size_t kWakeLineMax = 64;

inline constexpr std::string_view kWakeReady = "ready";
inline constexpr std::string_view kWakeArmed = "armed";
inline constexpr std::string_view kWakeDisarmed = "disarmed";
inline constexpr std::string_view kWakeRefused = "refused";
inline constexpr std::string_view kWakeFailed = "failed";
inline constexpr std::string_view kWakeUnavailable = "unavailable";

// One line, its newline taken off. Nothing but the exact forms above is taken:
// no spaces or carriage return around them, no sign, digits alone.
WakeCommand ParseWakeCommand(std::string_view line);

// Cuts what the pipe brings, read by read, into lines. A line longer than
// kWakeLineMax is given once, as too long, when its newline comes; bytes
// after the last newline wait for the next read.
class WakeLineReader
{
public:
    // Calls onLine(std::string_view line, bool tooLong) for each line ended
    // in bytes.
    template <typename OnLine> void Feed(std::string_view bytes, OnLine&& onLine)
    {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view part = bytes.substr(0, end);
            if (!tooLong_) {
                if (pending_.size() + part.size() > kWakeLineMax) {
                    tooLong_ = true;
                    pending_.clear();
                } else {
                    pending_.append(part);
                }
            }
            if (end == std::string_view::npos)
                return;
            onLine(std::string_view(pending_), tooLong_);
            pending_.clear();
            tooLong_ = false;
            bytes.remove_prefix(end + 1);
        }
    }

private:
    std::string pending_;
    bool tooLong_ = false;
};
