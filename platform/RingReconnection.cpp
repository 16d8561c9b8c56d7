#include "RingReconnection.h"

#include <algorithm>

RingReconnection::RingReconnection(std::chrono::milliseconds first,
                                   std::chrono::milliseconds longest)
    : first_(first), longest_(longest), next_(first)
{}

std::optional<std::chrono::milliseconds> RingReconnection::Wait(Connection connection)
{
    switch (connection) {
    case Connection::None:
        return std::nullopt;
    case Connection::Alive:
        next_ = first_;
        return longest_;
    case Connection::Lost:
        break;
    }
    return next_;
}

bool RingReconnection::Due(Connection connection)
{
    if (connection != Connection::Lost) {
        return false;
    }
    next_ = std::min(next_ * 2, longest_);
    return true;
}
