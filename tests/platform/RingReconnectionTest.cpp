#include "RingReconnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Connection = RingReconnection::Connection;

struct PaceCase
{
    const char* name;
    // None for the ring's own pace.
    std::optional<milliseconds> first;
    std::optional<milliseconds> longest;
    // What each wait is while the ring stays lost, attempt after attempt.
    std::vector<milliseconds> waits;
};

class RingReconnectionPace : public ::testing::TestWithParam<PaceCase>
{};

TEST_P(RingReconnectionPace, EachWaitIsTwiceTheLastUpToTheLongest)
{
    const PaceCase& c = GetParam();
    RingReconnection reconnection =
        c.first ? RingReconnection(*c.first, *c.longest) : RingReconnection();
    for (size_t attempt = 0; attempt < c.waits.size(); ++attempt) {
        EXPECT_EQ(reconnection.Wait(Connection::Lost), c.waits[attempt])
            << "before attempt " << attempt + 1;
        ASSERT_TRUE(reconnection.Due(Connection::Lost)) << "attempt " << attempt + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RingReconnection, RingReconnectionPace,
    ::testing::Values(
        // A server back from a restart is heard within the longest wait: the
        // ring's tests give it two seconds.
        PaceCase{"TheRings", {}, {}, {100ms, 200ms, 400ms, 800ms, 800ms, 800ms}},
        PaceCase{"LongestNotAPowerOfTwoOfTheFirst", 30ms, 100ms, {30ms, 60ms, 100ms, 100ms}},
        PaceCase{"FirstIsTheLongest", 500ms, 500ms, {500ms, 500ms, 500ms}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingReconnection, AConnectionFoundAliveStartsTheWaitsOver)
{
    RingReconnection reconnection;
    for (int attempt = 0; attempt < 3; ++attempt) {
        reconnection.Wait(Connection::Lost);
        ASSERT_TRUE(reconnection.Due(Connection::Lost));
    }
    ASSERT_EQ(reconnection.Wait(Connection::Lost), 800ms);

    // Heard: looked at every longest wait, to find it lost, and never
    // connected again while it holds.
    EXPECT_EQ(reconnection.Wait(Connection::Alive), 800ms);
    EXPECT_FALSE(reconnection.Due(Connection::Alive));
    EXPECT_EQ(reconnection.Wait(Connection::Lost), 100ms) << "lost again, it is tried soon";
    ASSERT_TRUE(reconnection.Due(Connection::Lost));
    EXPECT_EQ(reconnection.Wait(Connection::Lost), 200ms);
}

TEST(RingReconnection, OnlyAWaitThatRanOutOnALostRingIsAnAttempt)
{
    RingReconnection reconnection;
    EXPECT_EQ(reconnection.Wait(Connection::None), std::nullopt)
        << "with no ring to look after the thread waits for requests alone";
    EXPECT_FALSE(reconnection.Due(Connection::None)) << "a ring stopped during the wait";

    // Requests that wake the thread during the waits leave them as they are.
    for (int request = 0; request < 3; ++request) {
        EXPECT_EQ(reconnection.Wait(Connection::Lost), 100ms) << "request " << request;
    }
    // The wait ran out just as the ring came back: nothing to try, nothing grown.
    EXPECT_FALSE(reconnection.Due(Connection::Alive));
    EXPECT_EQ(reconnection.Wait(Connection::Lost), 100ms);
}

} // namespace
