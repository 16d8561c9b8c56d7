#pragma once

#include <chrono>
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
