// A whole day of the window's clock in Berlin, on both daylight-saving nights:
// jittery, late and doubled ticks, a clock set forward by ten minutes, set back
// by an hour and later by four. Every alarm rings once for its time, except
// those the forward jump skipped; the seconds a step back brings round again
// ring nothing twice, and an entry added among them rings; the hour that is
// skipped or repeated changes nothing.

#include "WindowFixture.h"

#include <QHash>
#include <QTimeZone>
#include <algorithm>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

constexpr int kEntries = 1440;

// One entry each minute, at a second that varies from minute to minute.
int EntrySecondOfDay(int i)
{
    return i * 60 + (i * 37) % 60;
}

QString EntryMessageFor(int i)
{
    return i % 5 == 0 ? QStringLiteral("会议=三楼 %1").arg(i) : QStringLiteral("提醒 %1").arg(i);
}

QByteArray DayFile()
{
    QByteArray bytes;
    for (int i = 0; i < kEntries; ++i) {
        const QTime t = QTime(0, 0).addSecs(EntrySecondOfDay(i));
        bytes += (t.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('=') + EntryMessageFor(i))
                     .toUtf8() +
                 "\r\n";
    }
    return bytes;
}

// The day's positions are real milliseconds since midnight, so the wall clock
// the window reads follows the zone's rules through the night.
class SimulatedDay : public WindowTest, public testing::WithParamInterface<QDate>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(berlin_.isValid());
        clock.SetNow(Midnight());
        WriteDat(DayFile());
        ASSERT_EQ(ListRows(Open()).Count(), kEntries);
    }

    QDateTime Midnight() const { return QDateTime(GetParam(), QTime(0, 0), berlin_); }

    // Position of a wall-clock time of the day that exists exactly once.
    qint64 At(int h, int m, int s, int ms = 0) const
    {
        return Midnight().msecsTo(QDateTime(GetParam(), QTime(h, m, s, ms), berlin_));
    }

    // Ticks at whole seconds [from, to), as a busy desktop delivers them: up
    // to 400 ms early or late, now and then 1-3 s late (the seconds between
    // get no tick of their own), now and then twice.
    void TickThrough(qint64 fromMs, qint64 toMs)
    {
        std::uniform_int_distribution<int> jitter(-400, 400);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> lateBy(1, 3);
        for (qint64 nominal = fromMs; nominal < toMs; nominal += 1000) {
            const int roll = percent(random_);
            if (roll < 2) {
                nominal += 1000 * lateBy(random_);
                if (nominal >= toMs)
                    break;
            }
            Tick(nominal + jitter(random_));
            if (roll >= 97)
                Tick(nominal + jitter(random_) / 4 + 450); // a second tick, same second or next
        }
    }

    void Tick(qint64 ms)
    {
        clock.SetNow(Midnight().addMSecs(ms));
        const qsizetype before = AlarmNotifications();
        form->Timer_SYSTIMETimer();
        if (AlarmNotifications() > before)
            ++ticksThatRang;
    }

    qsizetype AlarmNotifications() const
    {
        return std::count_if(notifier->presented.cbegin(), notifier->presented.cend(),
                             [](const LocalNotification& n) { return n.title == u"信息提示"; });
    }

    int ticksThatRang = 0;

    // The wall-clock second of the day the last tick read.
    int LastTickSecond() const { return clock.Now().time().msecsSinceStartOfDay() / 1000; }

    const QTimeZone berlin_{"Europe/Berlin"};
    std::mt19937 random_{20261215};
};

TEST_P(SimulatedDay, EveryAlarmRingsOnceThroughJitterLateTicksClockStepsAndDaylightSaving)
{
    // From just before midnight, so that its first second is caught up on
    // whatever the first tick does, through the night to 10:00; then the
    // clock is set forward ten minutes.
    Tick(-500);
    TickThrough(0, At(10, 0, 0));
    const int beforeForwardJump = LastTickSecond();
    Tick(At(10, 10, 0, 200));
    const int afterForwardJump = LastTickSecond();
    // On to 15:00, then the clock is set back an hour: nothing rings again,
    // but an entry added for a second lived again rings.
    TickThrough(At(10, 10, 1), At(15, 0, 0));
    Tick(At(14, 0, 0, 300));
    ASSERT_TRUE(session->Add(QStringLiteral("14:30:30=lived again")).done);
    // On to 20:00, then back four hours: that is a new start, and still
    // nothing rings twice.
    TickThrough(At(14, 0, 1), At(20, 0, 0));
    Tick(At(16, 0, 0, 300));
    TickThrough(At(16, 0, 1), At(23, 59, 59));
    Tick(At(23, 59, 59, 500));

    QHash<QString, int> rang;
    qsizetype alarms = 0;
    for (const LocalNotification& n : notifier->presented) {
        if (n.title == QStringLiteral("信息提示")) {
            ++rang[n.alertBody];
            ++alarms;
        }
    }

    int once = 0;
    int twice = 0;
    int skipped = 0;
    for (int i = 0; i < kEntries; ++i) {
        const int second = EntrySecondOfDay(i);
        int expected = 1;
        if (second > beforeForwardJump && second < afterForwardJump)
            expected = 0;
        const int got = rang.value(QStringLiteral("通知内容") + EntryMessageFor(i));
        EXPECT_EQ(got, expected) << "entry " << i << " at "
                                 << QTime(0, 0).addSecs(second).toString().toStdString();
        (expected == 0 ? skipped : expected == 1 ? once : twice)++;
    }
    EXPECT_EQ(rang.value(QStringLiteral("通知内容lived again")), 1);
    EXPECT_EQ(twice, 0);
    // One start of the ring for each tick that fired, however many it fired.
    EXPECT_EQ(ring.plays, ticksThatRang);
    EXPECT_TRUE(errors.boxes.isEmpty() && errors.logged.isEmpty())
        << (errors.boxes + errors.logged).join(QLatin1Char('\n')).toStdString();

    std::cout << "simulated " << GetParam().toString(Qt::ISODate).toStdString() << ": " << kEntries
              << " entries, " << once << " rang once, " << twice << " rang twice, " << skipped
              << " skipped by the forward jump; " << alarms << " alarms, " << ring.plays
              << " rings\n";
}

// The spring night skips 02:00-02:59, the autumn night repeats it.
INSTANTIATE_TEST_SUITE_P(DaylightSavingNights, SimulatedDay,
                         testing::Values(QDate(2027, 3, 28), QDate(2027, 10, 31)),
                         [](const testing::TestParamInfo<QDate>& info) {
                             return info.param.month() == 3 ? "Spring" : "Autumn";
                         });

} // namespace
