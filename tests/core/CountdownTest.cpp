/*
 * Checks a countdown that is told the time instead of reading it: the tests pass made-up monotonic
 * milliseconds to Start, Tick and the questions about what is left, so hours go by without
 * waiting. Start sets the total and the moment it counts from, Tick gives the display and says
 * whether to ring, and Stop makes it ready again. What is shown follows from the time since Start
 * and not from the number of ticks. The ring comes from one tick only, which also ends the
 * countdown.
 */
#include "Countdown.h"

#include "CaseName.h"

#include "CorePrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The three parts are as typed: they may be negative or above 59, and it is their sum that counts.
struct RunCase
{
    qint64 hours;
    qint64 minutes;
    qint64 seconds;
    QString firstDisplay; // after the first tick, one second in
    int ringTick;         // the tick (one a second) that rings
    friend void PrintTo(const RunCase& c, std::ostream* os)
    {
        *os << c.hours << "h " << c.minutes << "m " << c.seconds << 's';
    }
};

// GoogleTest needs a different name for each row. The parts go in as typed, so 60 seconds and 1
// minute stay apart although they last equally long.
std::string RunName(const testing::TestParamInfo<RunCase>& info)
{
    return DurationName(info.param.hours, info.param.minutes, info.param.seconds);
}

class CountdownRunTest : public testing::TestWithParam<RunCase>
{};

// Ticks once a second from the press; the display counts down one second per
// tick and the ring comes exactly at the total time set.
TEST_P(CountdownRunTest, RingsAfterExactlyTheTimeSet)
{
    const RunCase& c = GetParam();
    const qint64 start = 5'000'123; // any monotonic origin
    Countdown countdown;
    countdown.Start(c.hours, c.minutes, c.seconds, start);
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Running);

    // Below zero means that nothing has been shown yet, so the first tick has nothing to be
    // compared with.
    qint64 previous = -1;
    int tick = 0;
    Countdown::TickResult result;
    // The limit lets one tick pass beyond the expected ring: a late or missing ring then fails the
    // checks below instead of looping on.
    while (!result.ring && tick < c.ringTick + 1) {
        ++tick;
        result = countdown.Tick(start + tick * 1000LL);
        if (tick == 1) {
            EXPECT_EQ(Countdown::Format(result.display), c.firstDisplay);
        }
        // In plain seconds a step such as 01:00:00 to 00:59:59 is a difference of one like all
        // others.
        const qint64 shown =
            result.display.hours * 3600 + result.display.minutes * 60 + result.display.seconds;
        if (previous >= 0) {
            // Stops at the first wrong step; the longest row makes 360001 ticks and could
            // otherwise report a failure for each.
            ASSERT_EQ(shown, previous - 1) << "tick " << tick;
        }
        previous = shown;
    }
    EXPECT_TRUE(result.ring);
    EXPECT_EQ(tick, c.ringTick);
    EXPECT_EQ(result.display, Countdown::Display{});
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Ended);

    const Countdown::TickResult after = countdown.Tick(start + (tick + 1) * 1000LL);
    EXPECT_FALSE(after.ring) << "the ring is asked for once";
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Ended);
}

// A total of zero or less rings on the first tick. Parts of mixed sign are added up: -1 minute and
// 90 seconds are 30 seconds, so the display after one second is 00:00:29 and tick 30 rings. 60
// minutes and 60 seconds are 3660 seconds, and hours may go past 99.
INSTANTIATE_TEST_SUITE_P(
    Table, CountdownRunTest,
    testing::Values(RunCase{0, 0, 60, "00:00:59", 60}, RunCase{0, 1, 0, "00:00:59", 60},
                    RunCase{1, 0, 0, "00:59:59", 3600}, RunCase{0, 0, 1, "00:00:00", 1},
                    RunCase{0, 0, 0, "00:00:00", 1}, RunCase{0, 0, -1, "00:00:00", 1},
                    RunCase{-1, 0, 0, "00:00:00", 1}, RunCase{0, -1, 90, "00:00:29", 30},
                    RunCase{0, 60, 60, "01:00:59", 3660}, RunCase{100, 0, 1, "100:00:00", 360001}),
    RunName);

TEST(Countdown, LateTicksDoNotStretchIt)
{
    Countdown countdown;
    countdown.Start(0, 0, 10, 0);
    // What is left is rounded up to whole seconds: at 1'999 there are 8'001 ms to go, shown as 9,
    // and at 9'999 the last millisecond still shows 1. Zero is therefore not shown before the
    // ring.
    const std::pair<qint64, QString> ticks[] = {
        {1'000, "00:00:09"}, {1'999, "00:00:09"}, {5'500, "00:00:05"},
        {9'001, "00:00:01"}, {9'999, "00:00:01"},
    };
    for (const auto& [now, display] : ticks) {
        const Countdown::TickResult result = countdown.Tick(now);
        EXPECT_EQ(Countdown::Format(result.display), display) << now;
        EXPECT_FALSE(result.ring) << now;
    }
    EXPECT_TRUE(countdown.Tick(10'000).ring);
}

TEST(Countdown, AVeryLateFirstTickEndsIt)
{
    Countdown countdown;
    countdown.Start(0, 0, 3, 0);
    // 57 seconds too late, and the one tick both rings and ends it; no tick needs to fall on the
    // end itself.
    EXPECT_TRUE(countdown.Tick(60'000).ring);
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Ended);
}

TEST(Countdown, NextTickComesWhenTheDisplayChanges)
{
    Countdown countdown;
    countdown.Start(0, 0, 10, 0);
    // The wait runs to the next full second since the start: 750 ms at 250, 500 ms at 9'500. On a
    // full second it is a whole one, and from the end on it is 1 ms, so a timer set from it gets
    // neither zero nor a negative value.
    const std::pair<qint64, qint64> cases[] = {
        {0, 1'000}, {250, 750}, {999, 1}, {1'000, 1'000}, {9'500, 500}, {10'000, 1}, {12'000, 1},
    };
    for (const auto& [now, wait] : cases)
        EXPECT_EQ(countdown.MsUntilNextTick(now), wait) << now;
}

TEST(Countdown, StopMakesItReadyAndTicksThenDoNothing)
{
    Countdown countdown;
    countdown.Start(0, 0, 5, 0);
    countdown.Tick(1'000);
    countdown.Stop();
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Ready);
    // 10'000 is past the end of the stopped countdown, so one still running would ring here.
    const Countdown::TickResult idle = countdown.Tick(10'000);
    EXPECT_FALSE(idle.ring);
    EXPECT_EQ(idle.display, Countdown::Display{});
    EXPECT_EQ(countdown.CurrentState(), Countdown::State::Ready);

    // A new start counts from its own press, not from where the last one was.
    countdown.Start(0, 0, 5, 20'000);
    EXPECT_EQ(Countdown::Format(countdown.Tick(21'000).display), "00:00:04");
}

TEST(Countdown, AbsurdValuesDoNotOverflow)
{
    Countdown countdown;
    // This many hours in milliseconds does not fit into 64 bits. A total that wrapped round could
    // turn negative and ring at once.
    countdown.Start(std::numeric_limits<qint64>::max(), 0, 0, 0);
    EXPECT_FALSE(countdown.Tick(1'000).ring);
    // Starts again without Stop: the new start replaces the running countdown. The huge negative
    // total counts as already over.
    countdown.Start(std::numeric_limits<qint64>::min(), 0, 0, 0);
    EXPECT_TRUE(countdown.Tick(1'000).ring);
}

TEST(Countdown, FormatPadsToTwoDigits)
{
    // Two digits are the least and not the limit: 12345 hours are written in full.
    const std::pair<Countdown::Display, QString> cases[] = {
        {{0, 0, 0}, "00:00:00"},
        {{1, 2, 3}, "01:02:03"},
        {{99, 59, 59}, "99:59:59"},
        {{12345, 0, 7}, "12345:00:07"},
    };
    for (const auto& [display, text] : cases)
        EXPECT_EQ(Countdown::Format(display), text);
}

} // namespace

// What the tray and the countdown's notification show: the time set, as typed
// values normalise, and how long is left by the monotonic clock.
TEST(Countdown, SetToAndRemainingFollowTheStart)
{
    struct Case
    {
        qint64 hours, minutes, seconds;
        const char* setTo;
        qint64 remainingAfter1500ms;
    };
    // The second row is 1 hour and 61 minutes, 7260 seconds: 02:01:00 set, and 7'258'500 ms left
    // after 1500. In the fourth row 1500 ms have passed of 1000, and the rest stops at zero
    // instead of going negative.
    const Case cases[] = {
        {0, 0, 90, "00:01:30", 88'500},  {1, 61, 0, "02:01:00", 7'258'500},
        {0, 1, -30, "00:00:30", 28'500}, {0, 0, 1, "00:00:01", 0},
        {-1, 0, 0, "00:00:00", 0},
    };
    for (const Case& c : cases) {
        Countdown countdown;
        countdown.Start(c.hours, c.minutes, c.seconds, 10'000);
        EXPECT_EQ(Countdown::Format(countdown.SetTo()), c.setTo) << c.setTo;
        // No Tick comes before this, so what is left must follow from the start and the time
        // passed in.
        EXPECT_EQ(countdown.RemainingMs(11'500), c.remainingAfter1500ms) << c.setTo;
    }
}
