#include "Clock.h"

#include "AlarmSchedule.h"
#include "LocalZone.h"
#include "ScopedEnv.h"
#include "SnoozeStore.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

qint64 BootMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// What action returns in a process of its own, as a program started anew.
std::optional<qint64> InAnotherProcess(const std::function<qint64()>& action)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const qint64 value = action();
        _exit(write(out[1], &value, sizeof value) == sizeof value ? 0 : 1);
    }
    close(out[1]);
    qint64 value = 0;
    const bool read = ::read(out[0], &value, sizeof value) == sizeof value;
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return value;
}

TEST(SystemClock, MonotonicTimeNeverGoesBack)
{
    SystemClock clock;
    const qint64 first = clock.MonotonicMs();
    EXPECT_GE(first, 0);
    EXPECT_GE(clock.MonotonicMs(), first);
    EXPECT_EQ(clock.Now().timeSpec(), Qt::LocalTime);
}

// The reading is the boot's own, whichever process takes it and whenever it
// started: what one run keeps, the next on the same boot reads the same way.
TEST(SystemClock, EveryProcessOfABootReadsTheBootClock)
{
    SystemClock clock;
    qint64 before = BootMs();
    const qint64 mine = clock.MonotonicMs();
    EXPECT_GE(mine, before);
    EXPECT_LE(mine, BootMs());

    before = BootMs();
    const std::optional<qint64> other =
        InAnotherProcess([] { return SystemClock().MonotonicMs(); });
    ASSERT_TRUE(other);
    EXPECT_GE(*other, before);
    EXPECT_LE(*other, BootMs());
}

struct NoRows final : EntryRows
{
    int Count() const override { return 0; }
    QString At(int) const override { return {}; }
};

// Snoozed for five minutes by one run, restored by the next on the same boot:
// it comes back five minutes after the snooze on the boot clock, not later by
// however long the first run had been running.
TEST(SystemClock, ASnoozeKeptByOneRunComesBackOnTimeInTheNext)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"snoozes.json"_s);
    constexpr qint64 kSnoozeMs = 5 * 60'000;
    const std::optional<qint64> snoozedAt = InAnotherProcess([&] {
        SystemClock clock;
        const qint64 at = BootMs();
        const ClockReading now = ClockReading::Of(clock);
        const SnoozedAlarm countdown{now.monotonicMs + kSnoozeMs,
                                     now.wall.addMSecs(kSnoozeMs),
                                     {u"Countdown"_s, u"倒计时"_s, u"时间到"_s, true},
                                     QString()};
        SaveSnoozes(path, {u"boot-1"_s, {countdown}});
        return at;
    });
    ASSERT_TRUE(snoozedAt);

    SystemClock clock;
    const KeptSnoozes kept = LoadSnoozes(path);
    ASSERT_EQ(kept.snoozes.size(), 1);
    // Kept as a moment of the boot, not of the run that kept it.
    EXPECT_NEAR(double(kept.snoozes[0].dueMs), double(*snoozedAt + kSnoozeMs), 100.0);
    NoRows rows;
    AlarmSchedule schedule(rows);
    const ClockReading now = ClockReading::Of(clock);
    const qint64 dueOnBootClock = BootMs() + (kept.snoozes[0].dueMs - now.monotonicMs);
    schedule.Restore(kept.snoozes, true, now);
    EXPECT_NEAR(double(dueOnBootClock), double(*snoozedAt + kSnoozeMs), 100.0);

    const TickPlan waiting = schedule.Tick(now);
    EXPECT_TRUE(waiting.notices.isEmpty());
    ASSERT_TRUE(waiting.dueInMs);
    EXPECT_NEAR(double(*waiting.dueInMs), double(*snoozedAt + kSnoozeMs - BootMs()), 100.0);
    const qint64 untilDue = kept.snoozes[0].dueMs - now.monotonicMs;
    const TickPlan back = schedule.Tick({now.wall.addMSecs(untilDue), now.monotonicMs + untilDue});
    ASSERT_EQ(back.notices.size(), 1);
    EXPECT_EQ(back.notices[0].title, u"倒计时"_s);
}

} // namespace

namespace {

// With TZ a path of the zone database, the local time still knows its zone's
// coming change, as with TZ a name: the night the clocks change is waited for.
TEST(LocalZone, APathOfTheZoneDatabaseIsTakenByItsName)
{
    for (const QByteArray& tz : {QByteArray(":/usr/share/zoneinfo/Europe/Berlin"),
                                 QByteArray("/usr/share/zoneinfo/Europe/Berlin")}) {
        ScopedEnv zone("TZ", tz);
        NameTheLocalZone();
        EXPECT_EQ(qgetenv("TZ"), "Europe/Berlin");
        const QDateTime winter(QDate(2027, 1, 10), QTime(12, 0));
        const QTimeZone::OffsetData change = winter.timeZone().nextTransition(winter);
        ASSERT_TRUE(change.atUtc.isValid()) << tz.constData();
        EXPECT_EQ(change.atUtc, QDateTime(QDate(2027, 3, 28), QTime(1, 0), QTimeZone::utc()));
        EXPECT_EQ(winter.offsetFromUtc(), 3600);
    }
    ScopedEnv elsewhere("TZ", "/nowhere/zone");
    NameTheLocalZone();
    EXPECT_EQ(qgetenv("TZ"), "/nowhere/zone") << "a file outside the database is left as given";
}

} // namespace
