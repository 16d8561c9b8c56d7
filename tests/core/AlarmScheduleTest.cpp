#include "AlarmSchedule.h"

#include "QtPrinters.h"
#include "StringListRows.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

// Found by the argument's own namespace, the global one.
void PrintTo(const LocalNotification& n, std::ostream* os)
{
    *os << '{' << n.name.toStdString() << " | " << n.title.toStdString() << " | "
        << n.alertBody.toStdString() << (n.ringing ? " | ringing" : "") << " | snooze "
        << n.snoozeMinutes << '}';
}

namespace {

using namespace Qt::StringLiterals;

const QString kCaption = u"Vellidor1.0.20200203"_s;

QDateTime At(int h, int m, int s, int ms = 20)
{
    return QDateTime(QDate(2020, 2, 3), QTime(h, m, s, ms));
}

// The schedule over a list, with a wall clock and a monotonic clock that move
// together unless told otherwise.
class Schedule : public testing::Test
{
protected:
    void SetUp() override { schedule.SetCaption(kCaption); }

    ClockReading Reading() const { return {wall, monotonicMs}; }

    TickPlan TickAt(const QDateTime& at)
    {
        monotonicMs += wall.msecsTo(at);
        wall = at;
        return schedule.Tick(Reading());
    }
    // The list is set whole, as a load would.
    void SetEntries(const QStringList& list)
    {
        rows.entries = list;
        ReloadSchedule(schedule, rows);
    }
    TickPlan TickAt(int h, int m, int s, int ms = 20) { return TickAt(At(h, m, s, ms)); }

    // The bodies of the notices a plan presents.
    static QStringList Bodies(const TickPlan& plan)
    {
        QStringList bodies;
        for (const LocalNotification& n : plan.notices)
            bodies.append(n.alertBody);
        return bodies;
    }

    StringListRows rows;
    AlarmSchedule schedule{rows};
    QDateTime wall = At(7, 0, 0);
    qint64 monotonicMs = 1'000'000;
};

TEST_F(Schedule, EntriesOfTheSecondRingOnceEachInListOrder)
{
    SetEntries(
        {u"08:00:00=first"_s, u"8:00:00=never"_s, u"08:00:01=later"_s, u"08:00:00=second"_s});
    EXPECT_FALSE(TickAt(7, 59, 59).ring);

    const TickPlan plan = TickAt(8, 0, 0);
    EXPECT_TRUE(plan.ring);
    ASSERT_EQ(plan.notices.size(), 2);
    for (const LocalNotification& n : plan.notices) {
        EXPECT_EQ(n.name, u"MyNotification08:00:00");
        EXPECT_EQ(n.title, u"信息提示");
        EXPECT_TRUE(n.ringing);
    }
    EXPECT_EQ(Bodies(plan), QStringList({u"通知内容first"_s, u"通知内容second"_s}));

    // A second tick within the same second rings nothing again.
    EXPECT_FALSE(TickAt(8, 0, 0, 900).ring);
    // A late tick catches up on the second it skipped.
    EXPECT_EQ(Bodies(TickAt(8, 0, 2, 10)), QStringList({u"通知内容later"_s}));
}

// A jump past the catch-up window (a suspended laptop) rings nothing, but one
// notice lists what was skipped; activating it leaves any ring alone.
TEST_F(Schedule, AlarmsSkippedByAJumpAreListedOnceAndNeverRing)
{
    SetEntries({u"08:03:00=b"_s, u"08:01:00=a"_s, u"08:20:00=later"_s});
    TickAt(8, 0, 0);
    const TickPlan jump = TickAt(8, 10, 0);
    EXPECT_FALSE(jump.ring);
    EXPECT_TRUE(jump.notices.isEmpty());
    ASSERT_TRUE(jump.missed);
    EXPECT_EQ(jump.missed->title, u"错过的提醒");
    EXPECT_EQ(jump.missed->alertBody, u"08:01:00 a\n08:03:00 b");
    EXPECT_FALSE(jump.missed->ringing);
    EXPECT_FALSE(AlarmSchedule::Silences(jump.missed->name));
    EXPECT_TRUE(AlarmSchedule::Silences(u"MyNotification08:00:00"_s));

    EXPECT_FALSE(schedule.Snooze(jump.missed->name, Reading())) << "the list only informs";
    EXPECT_FALSE(TickAt(8, 11, 0).missed) << "told once";
}

// "5分钟后再提醒" brings the same alarm back five minutes later; deleting or
// editing its entry first cancels it.
TEST_F(Schedule, ASnoozedAlarmComesBackAfterFiveMinutesUnlessItsEntryIsGone)
{
    SetEntries({u"08:00:00=a"_s, u"08:00:01=b"_s, u"08:00:02=c"_s});
    TickAt(7, 59, 59);
    for (int s = 0; s <= 2; ++s) {
        const TickPlan plan = TickAt(8, 0, s);
        ASSERT_EQ(plan.notices.size(), 1);
        EXPECT_TRUE(schedule.Snooze(plan.notices[0].name, Reading()));
    }
    EXPECT_FALSE(schedule.Snooze(u"MyNotification09:00:00"_s, Reading())) << "never presented";
    // c's entry is deleted before its snooze is due.
    rows.entries.removeLast();
    schedule.Removed(2);

    EXPECT_FALSE(TickAt(8, 4, 59).ring) << "nothing comes back early";
    const TickPlan due = TickAt(8, 5, 0);
    EXPECT_TRUE(due.ring);
    ASSERT_EQ(due.notices.size(), 1);
    EXPECT_EQ(due.notices[0].alertBody, u"通知内容a");
    EXPECT_EQ(due.notices[0].title, u"信息提示");
    EXPECT_TRUE(due.notices[0].ringing);
    // A late tick (a suspended laptop) brings back what fell due meanwhile.
    EXPECT_EQ(Bodies(TickAt(8, 9, 0)), QStringList({u"通知内容b"_s}));
    EXPECT_FALSE(TickAt(8, 20, 0).ring) << "the deleted entry's snooze came back";

    // What came back can be snoozed again.
    EXPECT_TRUE(schedule.Snooze(due.notices[0].name, Reading()));
    EXPECT_EQ(Bodies(TickAt(8, 25, 0)), QStringList({u"通知内容a"_s}));
}

TEST_F(Schedule, TheCountdownsEndIsPresentedAndCanBeSnoozed)
{
    schedule.StartCountdown(1, 30, 0, monotonicMs);
    TickAt(7, 0, 1);
    const AlarmSchedule::CountdownStep running = schedule.TickCountdown(monotonicMs);
    EXPECT_FALSE(running.ended);
    EXPECT_EQ(Countdown::Format(running.display), u"01:29:59");

    TickAt(8, 30, 0);
    const AlarmSchedule::CountdownStep end = schedule.TickCountdown(monotonicMs);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(*end.ended, (LocalNotification{u"MyNotificationCountdown"_s, u"倒计时结束"_s,
                                             u"01:30:00"_s, true, 5}));
    EXPECT_EQ(schedule.CountdownTimer().CurrentState(), Countdown::State::Ended);
    EXPECT_TRUE(AlarmSchedule::Silences(end.ended->name));

    EXPECT_TRUE(schedule.Snooze(end.ended->name, Reading()));
    ReloadSchedule(schedule, rows); // not an entry's: stays
    const TickPlan again = TickAt(8, 35, 0);
    ASSERT_EQ(again.notices.size(), 1);
    EXPECT_EQ(again.notices[0], *end.ended);
}

// The ring's sound system is readied two minutes before anything rings, and
// not held through the hours before: for an entry, a snooze and the countdown.
TEST_F(Schedule, TheRingIsReadiedShortlyBeforeItRingsAndNotAtStart)
{
    SetEntries({u"08:00:00=a"_s});
    const auto readiedAt = [&](int h, int m, int s) {
        return TickAt(h, m, s).readyRing;
    };
    EXPECT_FALSE(readiedAt(7, 0, 1));
    EXPECT_FALSE(readiedAt(7, 57, 59));
    EXPECT_TRUE(readiedAt(7, 58, 0)) << "the entry";

    const TickPlan rang = TickAt(8, 0, 0);
    ASSERT_TRUE(rang.ring);
    schedule.Snooze(rang.notices[0].name, Reading());
    EXPECT_FALSE(readiedAt(8, 2, 59));
    EXPECT_TRUE(readiedAt(8, 3, 0)) << "the snooze";
    ASSERT_TRUE(TickAt(8, 5, 0).ring);

    schedule.StartCountdown(0, 10, 0, monotonicMs);
    EXPECT_FALSE(readiedAt(8, 6, 0));
    monotonicMs += 8 * 60 * 1000;
    wall = wall.addSecs(8 * 60);
    EXPECT_TRUE(schedule.Tick(Reading()).readyRing) << "the countdown";
}

// A list at a moment, with the countdown started then or not.
struct Moment
{
    const char* name;
    QStringList entries;
    QDateTime now;
    std::optional<int> countdownSeconds = {};
};

template <typename Expected> struct MomentCase
{
    Moment at;
    Expected expected;
};

template <typename Expected> void PrintTo(const MomentCase<Expected>& c, std::ostream* os)
{
    *os << c.at.name;
}

template <typename Expected>
std::string CaseName(const testing::TestParamInfo<MomentCase<Expected>>& info)
{
    return info.param.at.name;
}

// The schedule over the case's list, loaded whole, at the case's moment.
template <typename Expected> class MomentTest : public testing::TestWithParam<MomentCase<Expected>>
{
protected:
    void SetUp() override
    {
        const Moment& at = this->GetParam().at;
        rows.entries = at.entries;
        ReloadSchedule(schedule, rows);
        schedule.SetCaption(kCaption);
        if (at.countdownSeconds)
            schedule.StartCountdown(0, 0, *at.countdownSeconds, Now().monotonicMs);
    }
    ClockReading Now() const { return {this->GetParam().at.now, 5'000}; }
    const Expected& Want() const { return this->GetParam().expected; }

    StringListRows rows;
    AlarmSchedule schedule{rows};
};

class TrayHintTest : public MomentTest<QString>
{};

// The caption, the next alarm that can ring, and the countdown's end.
TEST_P(TrayHintTest, ShowsTheNextAlarmAndTheCountdownsEnd)
{
    EXPECT_EQ(schedule.TrayHint(Now()).toStdString(), QString(kCaption + Want()).toStdString());
    // The tick's plan carries the same.
    EXPECT_EQ(schedule.Tick(Now()).trayHint, kCaption + Want());
}

const QStringList kDay = {u"07:30:00=开会"_s, u"23:00:00=睡觉"_s, u"8:00:00=never"_s};

INSTANTIATE_TEST_SUITE_P(
    Table, TrayHintTest,
    testing::Values(
        MomentCase<QString>{{"NextOfTheDay", kDay, At(22, 0, 0, 0)},
                            u"\n下一个提醒 23:00:00 睡觉"_s},
        MomentCase<QString>{{"PastTheLastTheFirstOfTomorrow", kDay, At(23, 0, 0)},
                            u"\n下一个提醒 07:30:00 开会"_s},
        MomentCase<QString>{{"WithTheCountdownsEnd", kDay, At(23, 0, 0), 90},
                            u"\n下一个提醒 07:30:00 开会\n倒计时至 23:01:30"_s},
        MomentCase<QString>{{"NoAlarmThatCanRing", {u"8:00:00=never"_s}, At(23, 0, 0)}, QString()},
        MomentCase<QString>{
            {"LongMessageCutToTheTraysLimit", {u"09:00:00="_s + QString(200, u'长')}, At(8, 0, 0)},
            u"\n下一个提醒 09:00:00 "_s + QString(127 - 20 - 16, u'长')},
        MomentCase<QString>{{"AWeekendEntryOnItsDay", {u"09:00:00/67=a"_s}, At(8, 0, 0)},
                            u"\n下一个提醒 周六 09:00:00 a"_s},
        MomentCase<QString>{{"ADatedEntry", {u"09:00:00/2020-12-24=a"_s}, At(8, 0, 0)},
                            u"\n下一个提醒 12月24日 09:00:00 a"_s}),
    CaseName<QString>);

struct Wakes
{
    std::optional<qint64> program; // wakeInMs
    std::optional<qint64> machine; // dueInMs
};

class WakeTest : public MomentTest<Wakes>
{};

// The earliest moment anything can fall due: an entry's second, the readying
// of the ring ahead of it, the countdown's end. The machine is woken for what
// is due, not for the readying.
TEST_P(WakeTest, IsTheEarliestMomentAnythingCanFallDue)
{
    const TickPlan plan = schedule.Tick(Now());
    EXPECT_EQ(plan.wakeInMs, Want().program);
    EXPECT_EQ(plan.dueInMs, Want().machine);
}

using Wake = MomentCase<Wakes>;

INSTANTIATE_TEST_SUITE_P(
    Table, WakeTest,
    testing::Values(Wake{{"NothingWaits", {u"8:00:00=never"_s}, At(7, 0, 0, 250)}, {}},
                    Wake{{"TheReadyingOfAnEntryFarAhead", {u"08:00:00=a"_s}, At(7, 0, 0, 250)},
                         {(3600 - 120) * 1000 - 250, 3600 * 1000 - 250}},
                    Wake{{"AnEntryWithinTheLead", {u"08:00:00=a"_s}, At(7, 59, 0, 250)},
                         {60'000 - 250, 60'000 - 250}},
                    Wake{{"TheCountdownBeforeAnEntry", {u"08:00:00=a"_s}, At(7, 0, 0, 250), 30},
                         {30'000, 30'000}},
                    Wake{{"TheCountdownsReadying", {}, At(7, 0, 0, 250), 600}, {480'000, 600'000}}),
    CaseName<Wakes>);

// Through a week: a workday entry rings Monday to Friday, a weekend one on
// Saturday and Sunday, a dated one once, a paused one never; a jump over the
// weekend lists only what would have rung then.
TEST_F(Schedule, RepeatsAndPausesAreHonouredThroughAWeek)
{
    // 2020-02-03 is a Monday.
    SetEntries({u"07:00:00/12345=work"_s, u"07:00:00/67=weekend"_s, u"07:00:00/2020-02-05=once"_s,
                u"#07:00:00=paused"_s, u"07:00:00=daily"_s});
    QStringList rang;
    for (int day = 0; day < 5; ++day) {
        TickAt(At(6, 59, 59).addDays(day));
        const TickPlan plan = TickAt(At(7, 0, 0).addDays(day));
        rang.append(Bodies(plan).join(u','));
        EXPECT_EQ(plan.passed, day == 2 ? QList<int>({2}) : QList<int>()) << day;
    }
    EXPECT_EQ(rang,
              QStringList({u"通知内容work,通知内容daily"_s, u"通知内容work,通知内容daily"_s,
                           u"通知内容work,通知内容once,通知内容daily"_s,
                           u"通知内容work,通知内容daily"_s, u"通知内容work,通知内容daily"_s}));
    // Friday evening to Monday morning in one jump.
    TickAt(At(20, 0, 0).addDays(4));
    const TickPlan monday = TickAt(At(6, 0, 0).addDays(7));
    ASSERT_TRUE(monday.missed);
    EXPECT_EQ(monday.missed->alertBody, u"07:00:00 weekend\n07:00:00 daily"_s);
    EXPECT_FALSE(monday.ring);
    ASSERT_TRUE(monday.next);
    EXPECT_EQ(monday.next->row, 0);
    EXPECT_EQ(monday.trayHint, kCaption + u"\n下一个提醒 07:00:00 work");
}

// A ring may sound only as long as set; the notifications stay.
TEST_F(Schedule, ARingStopsByItselfAfterItsLimit)
{
    schedule.SetRingLimitMinutes(1);
    SetEntries({u"08:00:00=a"_s});
    TickAt(7, 59, 59);
    ASSERT_TRUE(TickAt(8, 0, 0).ring);
    EXPECT_FALSE(TickAt(8, 0, 59, 900).stopRing);
    EXPECT_TRUE(TickAt(8, 1, 0, 30).stopRing);
    EXPECT_FALSE(TickAt(8, 1, 1).stopRing) << "asked once";

    // Silenced before its limit, it is not stopped again.
    schedule.StartCountdown(0, 0, 0, monotonicMs);
    ASSERT_TRUE(schedule.TickCountdown(monotonicMs + 1000).ended);
    schedule.RingStopped();
    EXPECT_FALSE(TickAt(8, 3, 0).stopRing);
    // Until stopped, by default.
    schedule.SetRingLimitMinutes(0);
    schedule.StartCountdown(0, 0, 0, monotonicMs);
    ASSERT_TRUE(schedule.TickCountdown(monotonicMs + 1000).ended);
    EXPECT_FALSE(TickAt(9, 0, 0).stopRing);
}

// A snooze counts the time that passes, asleep or not; setting the clock back
// an hour does not hold it back an hour.
TEST_F(Schedule, ASnoozeCountsElapsedTimeNotTheWallClock)
{
    SetEntries({u"08:00:00=a"_s});
    TickAt(7, 59, 59);
    const TickPlan rang = TickAt(8, 0, 0);
    schedule.Snooze(rang.notices[0].name, Reading());
    // The clock is set back an hour; four minutes pass.
    wall = wall.addSecs(-3600);
    EXPECT_FALSE(TickAt(wall.addSecs(4 * 60)).ring);
    EXPECT_EQ(Bodies(TickAt(wall.addSecs(60))), QStringList({u"通知内容a"_s}));
}

// Kept over a restart: in the same boot by the sleep-counting clock, after a
// reboot by the wall clock; one that fell due too long ago is listed as missed.
TEST_F(Schedule, SnoozesKeptOverARestartComeBackOrAreListed)
{
    SetEntries({u"08:00:00=a"_s, u"08:00:01=b"_s});
    TickAt(7, 59, 59);
    for (int second : {0, 1}) {
        const TickPlan rang = TickAt(8, 0, second);
        schedule.Snooze(rang.notices[0].name, Reading());
    }
    const QList<SnoozedAlarm> kept = schedule.Snoozes();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].dueWall, At(8, 5, 0));

    {
        StringListRows again;
        again.entries = rows.entries;
        AlarmSchedule restarted(again);
        ReloadSchedule(restarted, again);
        const ClockReading later{At(8, 4, 0), monotonicMs + 239'000};
        restarted.Restore(kept, true, later);
        EXPECT_FALSE(restarted.Tick(later).ring);
        const TickPlan due = restarted.Tick({At(8, 5, 0), later.monotonicMs + 60'000});
        EXPECT_EQ(Bodies(due), QStringList({u"通知内容a"_s}));
        EXPECT_TRUE(restarted.Snooze(due.notices[0].name, later)) << "and it can be snoozed again";
    }
    {
        // After a reboot the sleep-counting clock started again from zero.
        StringListRows again;
        again.entries = rows.entries;
        AlarmSchedule rebooted(again);
        ReloadSchedule(rebooted, again);
        const ClockReading afterBoot{At(8, 5, 30), 20'000};
        rebooted.Restore(kept, false, afterBoot);
        EXPECT_EQ(Bodies(rebooted.Tick(afterBoot)), QStringList({u"通知内容a"_s, u"通知内容b"_s}));
    }
    {
        StringListRows again;
        again.entries = rows.entries;
        AlarmSchedule nextDay(again);
        ReloadSchedule(nextDay, again);
        const ClockReading morning{At(9, 0, 0).addDays(1), 20'000};
        nextDay.Restore(kept, false, morning);
        const TickPlan first = nextDay.Tick(morning);
        EXPECT_FALSE(first.ring);
        ASSERT_TRUE(first.missed);
        EXPECT_EQ(first.missed->alertBody, u"08:00:00 a\n08:00:01 b"_s);
    }
}

// The nights daylight saving shortens or lengthens: the wake comes at the
// zone's change, then in real time for the entry, not an hour late or early.
TEST_F(Schedule, WakesAtTheZonesChangeAndInRealTimeAfterIt)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    SetEntries({u"07:00:00=a"_s});
    const auto wakeAt = [&](QDate day, QTime time) {
        wall = QDateTime(day, time, berlin);
        return schedule.Tick(Reading()).wakeInMs;
    };
    const QDate spring(2027, 3, 28);
    EXPECT_EQ(wakeAt(spring, QTime(1, 0)), 3600 * 1000) << "at 02:00, which becomes 03:00";
    // The machine is woken for the entry itself, five real hours on.
    EXPECT_EQ(schedule.Tick(Reading()).dueInMs, 5 * 3600 * 1000);
    EXPECT_EQ(wakeAt(spring, QTime(3, 0)), (4 * 3600 - 120) * 1000) << "four real hours on";
    const QDate autumn(2027, 10, 31);
    EXPECT_EQ(wakeAt(autumn, QTime(1, 0)), 2 * 3600 * 1000) << "at 03:00, which becomes 02:00";
    EXPECT_EQ(wakeAt(autumn, QTime(4, 0)), (3 * 3600 - 120) * 1000);
}

// A waiting snooze is shown, with the time it comes back, until it rings or
// the user takes it back.
TEST_F(Schedule, AWaitingSnoozeIsShownAndCanBeTakenBack)
{
    SetEntries({u"07:00:00=起床"_s, u"09:00:00=开会"_s});
    TickAt(6, 59, 59);
    const TickPlan rang = TickAt(7, 0, 0, 500);
    ASSERT_EQ(rang.notices.size(), 1);
    ASSERT_TRUE(schedule.Snooze(rang.notices[0].name, Reading()));
    EXPECT_EQ(schedule.TrayHint(Reading()),
              kCaption + u"\n贪睡至 07:05:00 起床\n下一个提醒 09:00:00 开会"_s);
    EXPECT_EQ(schedule.SnoozedEntries(Reading()),
              (QHash<QString, QDateTime>{{u"07:00:00=起床"_s, At(7, 5, 0, 500)}}));
    // Counted on the clock that passes, not the wall clock set back.
    wall = At(6, 0, 0, 500);
    EXPECT_EQ(schedule.SnoozedEntries(Reading()).value(u"07:00:00=起床"_s), At(6, 5, 0, 500));
    wall = At(7, 0, 0, 500);

    const quint64 changes = schedule.SnoozeChanges();
    EXPECT_FALSE(schedule.CancelSnooze(u"09:00:00=开会"_s));
    EXPECT_TRUE(schedule.CancelSnooze(u"07:00:00=起床"_s));
    EXPECT_GT(schedule.SnoozeChanges(), changes);
    EXPECT_TRUE(schedule.SnoozedEntries(Reading()).isEmpty());
    EXPECT_EQ(schedule.TrayHint(Reading()), kCaption + u"\n下一个提醒 09:00:00 开会"_s);
    EXPECT_TRUE(TickAt(7, 5, 0, 500).notices.isEmpty()) << "a snooze taken back never rings";
}

// A snooze, and a ring that may sound only so long, are waited for too.
TEST_F(Schedule, ASnoozeAndTheRingsLimitAreWaitedFor)
{
    TickAt(8, 0, 0, 0);
    schedule.StartCountdown(0, 0, 0, monotonicMs);
    schedule.Snooze(schedule.TickCountdown(monotonicMs + 1000).ended->name, Reading());
    // The readying three minutes on, then the snooze itself; the machine is
    // woken for the snooze alone.
    const TickPlan snoozed = TickAt(8, 0, 1, 0);
    EXPECT_EQ(snoozed.wakeInMs, (300 - 120 - 1) * 1000);
    EXPECT_EQ(snoozed.dueInMs, (300 - 1) * 1000);
    EXPECT_EQ(TickAt(8, 3, 30, 0).wakeInMs, 90 * 1000);

    schedule.SetRingLimitMinutes(1);
    ASSERT_TRUE(TickAt(8, 5, 0, 0).ring);
    const TickPlan ringing = TickAt(8, 5, 20, 0);
    EXPECT_EQ(ringing.wakeInMs, 40 * 1000);
    // The ring's end wakes the program, never the machine.
    EXPECT_EQ(ringing.dueInMs, std::nullopt);
}

struct Ringing
{
    int row;                         // -1: none
    std::optional<qint64> inSeconds; // from the second of now
};

class NextTest : public MomentTest<Ringing>
{};

// The entry that rings next, with its repeat and pause honoured.
TEST_P(NextTest, IsTheFirstToRingAfterNow)
{
    const std::optional<NextRing> next = schedule.Next(Now().wall);
    EXPECT_EQ(next ? next->row : -1, Want().row);
    EXPECT_EQ(next ? std::optional(next->inSeconds) : std::nullopt, Want().inSeconds);
}

using Next = MomentCase<Ringing>;

// 2020-02-03 is a Monday.
INSTANTIATE_TEST_SUITE_P(
    Table, NextTest,
    testing::Values(
        Next{{"EmptyList", {}, At(8, 0, 0)}, {-1, {}}},
        Next{{"NoneCanRing", {"8:00:00=never", "", "x", "#08:00:00=paused"}, At(8, 0, 0)},
             {-1, {}}},
        Next{{"TheSoonest", {"09:00:00=a", "08:30:00=b"}, At(8, 0, 0)}, {1, 30 * 60}},
        // An entry of this very second has rung: it is next tomorrow.
        Next{{"NotTheOneOfThisSecond", {"08:00:00=a", "09:00:00=b"}, At(8, 0, 0, 500)}, {1, 3600}},
        Next{{"TheNextSecond", {"08:00:01=a"}, At(8, 0, 0, 999)}, {0, 1}},
        Next{{"PastMidnight", {"07:30:00=a", "06:00:00=b"}, At(23, 0, 0)}, {1, 7 * 3600}},
        Next{{"OnlyItselfTomorrow", {"08:00:00=a"}, At(8, 0, 0)}, {0, 24 * 3600}},
        Next{{"FirstInListOrderOfOneTime", {"09:00:00=first", "09:00:00=second"}, At(8, 0, 0)},
             {0, 3600}},
        Next{{"FirstInListOrderThatRingsThatDay",
              {"09:00:00/67=weekend", "09:00:00/1=monday"},
              At(8, 0, 0)},
             {1, 3600}},
        Next{{"AWeekendEntryOnSaturday", {"07:00:00/67=a"}, At(8, 0, 0)}, {0, 5 * 86400 - 3600}},
        Next{{"AMondayEntryPastTodayNextWeek", {"07:00:00/1=a"}, At(8, 0, 0)},
             {0, 7 * 86400 - 3600}},
        Next{{"ADatedEntryMonthsAhead", {"09:30:00/2020-12-24=a", "#08:00:00=b"}, At(8, 0, 0)},
             {0, 325 * 86400 + 5400}},
        Next{{"ADatedEntryPastIsNoMore", {"09:30:00/2020-02-02=a"}, At(8, 0, 0)}, {-1, {}}},
        Next{{"ADatedEntryBeforeADailyOne",
              {"10:00:00=daily", "09:00:00/2020-02-03=once"},
              At(8, 0, 0)},
             {1, 3600}}),
    CaseName<Ringing>);

// A clock put back lives its seconds again: an entry rings there unless it
// rang already for that date and second, so it rings once for its time
// whatever the clock does, and what it missed is listed only for seconds no
// tick ever reached.
struct ClockStep
{
    QTime to;
    bool set = false;          // put there at once; otherwise ticked to, a second at a time
    const char* add = nullptr; // an entry added first
};

struct StepBackCase
{
    const char* name;
    QList<ClockStep> steps;
    QStringList rung; // the bodies, in the order they rang
    QStringList missed{};
};

const StepBackCase kStepBackCases[] = {
    {"RangAlreadyRingsNotAgain",
     {{QTime(7, 30, 1)}, {QTime(7, 29, 55), true}, {QTime(7, 30, 5)}},
     {u"通知内容a"_s}},
    // Set forward past it first: listed as missed, never rung.
    {"NeverRangRingsWhenReachedAgain",
     {{QTime(7, 40, 0), true}, {QTime(7, 29, 55), true}, {QTime(7, 30, 2)}},
     {u"通知内容a"_s},
     {u"07:30:00 a"_s}},
    {"AddedWhileLivedAgainRings",
     {{QTime(7, 40, 0), true}, {QTime(7, 20, 0), true, "07:20:30=b"}, {QTime(7, 20, 31)}},
     {u"通知内容b"_s},
     {u"07:30:00 a"_s}},
    {"SeveralStepsInARow",
     {{QTime(7, 30, 0)},
      {QTime(7, 29, 58), true},
      {QTime(7, 30, 1)},
      {QTime(7, 29, 59), true},
      {QTime(7, 31, 0), true},
      {QTime(7, 29, 59), true},
      {QTime(7, 30, 0)}},
     {u"通知内容a"_s}},
    {"FarBackStartsAfreshYetRingsOnce",
     {{QTime(7, 30, 0)}, {QTime(3, 0, 0), true}, {QTime(7, 29, 59), true}, {QTime(7, 30, 1)}},
     {u"通知内容a"_s},
     {u"06:00:00 c"_s}},
    {"ForwardPastWhatRangListsNothingMissed",
     {{QTime(7, 30, 0)}, {QTime(7, 0, 0), true}, {QTime(7, 45, 0), true}},
     {u"通知内容a"_s}},
};

void PrintTo(const StepBackCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClockSetBack : public Schedule, public testing::WithParamInterface<StepBackCase>
{};

TEST_P(ClockSetBack, RingsEachEntryOnceForItsTime)
{
    const StepBackCase& c = GetParam();
    SetEntries({u"07:30:00=a"_s, u"06:00:00=c"_s});
    wall = At(7, 29, 58);
    QStringList rung;
    QStringList missed;
    const auto take = [&](const TickPlan& plan) {
        rung += Bodies(plan);
        if (plan.missed)
            missed.append(plan.missed->alertBody);
    };
    take(schedule.Tick(Reading()));
    for (const ClockStep& step : c.steps) {
        if (step.add) {
            rows.entries.append(QString::fromUtf8(step.add));
            schedule.Appended();
        }
        const QDateTime to(wall.date(), step.to);
        if (step.set) {
            wall = to;
            monotonicMs += 1000;
            take(schedule.Tick(Reading()));
            continue;
        }
        while (wall < to)
            take(TickAt(wall.addSecs(1)));
    }
    EXPECT_EQ(rung, c.rung);
    const QString missedText = missed.join(u'|');
    for (const QString& entry : c.missed) {
        EXPECT_TRUE(missedText.contains(entry)) << missedText.toStdString();
    }
    if (c.missed.isEmpty()) {
        EXPECT_TRUE(missed.isEmpty()) << missedText.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ClockSetBack, testing::ValuesIn(kStepBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The autumn night: the hour from 02:00 comes twice, and an entry in it rings
// the first time only; one added during the second hour rings then.
TEST_F(Schedule, TheAutumnNightRingsEachEntryOnce)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    SetEntries({u"02:30:00=c"_s});
    QDateTime now(QDate(2027, 10, 31), QTime(1, 59, 58), berlin);
    QStringList rung;
    for (int second = 0; second < 7204; ++second, now = now.addSecs(1)) {
        if (second == 3600) { // 02:00:00 again, in winter time
            rows.entries.append(u"02:45:00=d"_s);
            schedule.Appended();
        }
        monotonicMs += 1000;
        wall = now;
        rung += Bodies(schedule.Tick(Reading()));
    }
    EXPECT_EQ(rung, (QStringList{u"通知内容c"_s, u"通知内容d"_s}));
}

} // namespace
