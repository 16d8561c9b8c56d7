#include "RingReconnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// The watchdog over a ring whose connection holds: the time and the sound
// the server has taken so far are handed in, look after look.
using Verdict = RingWatchdog::Verdict;

struct Look
{
    milliseconds at; // since the ring was asked for
    std::uint64_t taken;
    Verdict verdict;
};

struct WatchCase
{
    const char* name;
    std::vector<Look> looks;
};

class RingWatchdogLooks : public ::testing::TestWithParam<WatchCase>
{};

TEST_P(RingWatchdogLooks, ARingThatTakesNoSoundForTheLimitIsSilent)
{
    using Clock = RingWatchdog::Clock;
    const Clock::time_point start{std::chrono::hours(100)};
    RingWatchdog watchdog(3000ms);
    watchdog.Start(start, 0);
    for (const Look& look : GetParam().looks) {
        EXPECT_EQ(watchdog.Look(start + look.at, look.taken), look.verdict)
            << "at " << look.at.count() << " ms, " << look.taken << " bytes taken";
    }
}

constexpr Verdict kWaiting = Verdict::Waiting;
constexpr Verdict kPlaying = Verdict::Playing;
constexpr Verdict kSilent = Verdict::Silent;

INSTANTIATE_TEST_SUITE_P(
    RingWatchdog, RingWatchdogLooks,
    ::testing::Values(
        // A server stopped before the alarm: the connection waits in its
        // queue, and nothing is ever asked for.
        WatchCase{"NeverPlays",
                  {{800ms, 0, kWaiting}, {2999ms, 0, kWaiting}, {3000ms, 0, kSilent}}},
        // Found silent, it is found so again once each limit more.
        WatchCase{"StaysSilent",
                  {{3000ms, 0, kSilent},
                   {3800ms, 0, kWaiting},
                   {5999ms, 0, kWaiting},
                   {6000ms, 0, kSilent}}},
        WatchCase{"Plays",
                  {{800ms, 4410, kPlaying},
                   {1600ms, 8820, kPlaying},
                   {2400ms, 13230, kPlaying},
                   {9000ms, 99000, kPlaying}}},
        // Stopped mid-ring: silent a limit after the last sound it took was
        // seen, and playing again as soon as the server goes on.
        WatchCase{"StopsMidRingAndGoesOn",
                  {{800ms, 4410, kPlaying},
                   {1600ms, 8820, kPlaying},
                   {4599ms, 8820, kWaiting},
                   {4600ms, 8820, kSilent},
                   {5400ms, 8820, kWaiting},
                   {6200ms, 9000, kPlaying}}},
        // Filled once as its stream opened, and never asked for more.
        WatchCase{"FilledOnceOnly",
                  {{500ms, 17640, kPlaying}, {3400ms, 17640, kWaiting}, {3500ms, 17640, kSilent}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingWatchdog, WaitsUntilTheLimitAndOnlyWhileItWatches)
{
    using Clock = RingWatchdog::Clock;
    const Clock::time_point start{std::chrono::hours(100)};
    RingWatchdog watchdog(3000ms);
    EXPECT_EQ(watchdog.Wait(start), std::nullopt) << "no ring asked for";
    EXPECT_EQ(watchdog.Look(start + 10s, 0), kWaiting);

    watchdog.Start(start, 0);
    EXPECT_EQ(watchdog.Wait(start), 3000ms);
    EXPECT_EQ(watchdog.Wait(start + 1200ms), 1800ms);
    EXPECT_EQ(watchdog.Wait(start + 5000ms), 0ms) << "overdue: looked at at once";
    ASSERT_EQ(watchdog.Look(start + 2000ms, 100), kPlaying);
    EXPECT_EQ(watchdog.Wait(start + 2000ms), 3000ms) << "sound taken starts the limit over";

    // A new connection for the same ring counts from its own start.
    watchdog.Start(start + 2500ms, 0);
    EXPECT_EQ(watchdog.Look(start + 5000ms, 0), kWaiting);
    EXPECT_EQ(watchdog.Look(start + 5500ms, 0), kSilent);

    watchdog.Stop();
    EXPECT_EQ(watchdog.Wait(start + 6000ms), std::nullopt) << "the ring was stopped";
    EXPECT_EQ(watchdog.Look(start + 60s, 0), kWaiting);
}

} // namespace
