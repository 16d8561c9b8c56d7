#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// When the ring's thread connects a wanted ring to the sound server again. A
// ring that cannot be heard is tried again after the first wait, each wait
// twice the last up to the longest, so a server back from a restart is found
// within the longest wait; one whose connection holds is looked at every
// longest wait, to find it lost. The waits are handed to the thread, which
// waits for them itself: nothing here reads a clock.
class RingReconnection
{
public:
    // The wanted ring as the thread finds it.
    enum class Connection
    {
        None,  // no ring wanted, or none a server could play
        Alive, // connected, or connecting
        Lost,  // never made, or failed
    };

    static constexpr std::chrono::milliseconds kFirstWait{100};
    static constexpr std::chrono::milliseconds kLongestWait{800};

    explicit RingReconnection(std::chrono::milliseconds first = kFirstWait,
                              std::chrono::milliseconds longest = kLongestWait);

    // How long the thread waits for a request before it looks at the ring
    // again; none while there is no ring to look after. A ring found alive
    // starts the waits over.
    std::optional<std::chrono::milliseconds> Wait(Connection connection);
    // The wait ran out with no request: true when the ring is to be connected
    // again, the next wait then longer. A wait cut short by a request does not
    // count as an attempt.
    bool Due(Connection connection);

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds next_;
};

// Whether a ring whose connection is alive is heard. A sound server that is
// stopped or hung keeps its connections open, fails nothing for half a minute
// or more, and asks for no sound: the ring is silent without a word. So a
// ring counts as heard only while the server takes its sound; one that takes
// none for the limit, from the ring's start or since it last took some, is
// one that cannot sound. Its connection is kept: a server that goes on goes
// on with it, and one that fails it is connected to again. The thread hands
// in the time and how much sound the server has taken so far; nothing here
// reads a clock.
class RingWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Verdict
    {
        Waiting, // nothing taken since the last look, within the limit
        Playing, // sound taken since the last look
        Silent,  // nothing taken for the limit
    };

    // Longer than a server takes to open a sound card woken from suspend,
    // short enough that the alarm's notification says so while it is read.
    static constexpr std::chrono::milliseconds kSilentLimit{3000};

    explicit RingWatchdog(std::chrono::milliseconds limit = kSilentLimit) : limit_(limit) {}

    // A ring is asked for, or is played on a new connection: it is watched
    // from now, with the sound that connection has taken so far.
    void Start(Clock::time_point now, std::uint64_t taken);
    // No ring to watch.
    void Stop() { watching_ = false; }
    bool Watching() const { return watching_; }
    std::chrono::milliseconds Limit() const { return limit_; }
    // How long until the ring is looked at again; none while none is watched.
    std::optional<std::chrono::milliseconds> Wait(Clock::time_point now) const;
    // The ring as the thread finds it now. Once found silent it is watched
    // afresh, and found so again each limit for as long as it stays so.
    Verdict Look(Clock::time_point now, std::uint64_t taken);

private:
    std::chrono::milliseconds limit_;
    bool watching_ = false;
    std::uint64_t taken_ = 0;
    Clock::time_point since_;
};
