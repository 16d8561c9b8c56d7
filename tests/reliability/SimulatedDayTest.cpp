// A whole day of the window's clock: jittery, late and doubled ticks, a
// clock set forward by ten minutes and one set back by an hour. Every alarm
// second must be examined exactly once (twice inside the repeated hour).

#include "WindowFixture.h"

#include <QHash>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

constexpr int kEntries = 1440;

QDateTime Midnight()
{
    return QDateTime(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);
}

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

class SimulatedDay : public WindowTest
{
protected:
    void SetUp() override
    {
        clock.SetNow(Midnight());
        WriteDat(DayFile());
        ASSERT_EQ(Open().ListBox1->count(), kEntries);
    }

    // Ticks at whole seconds [from, to) of the wall clock, as a busy desktop
    // delivers them: up to 400 ms early or late, now and then 1-3 s late (the
    // seconds between get no tick of their own), now and then twice.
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

    void Tick(qint64 msOfDay)
    {
        clock.SetNow(Midnight().addMSecs(msOfDay));
        form->Timer_SYSTIMETimer();
        lastTickMs_ = msOfDay;
    }

    qint64 LastTickSecond() const { return lastTickMs_ / 1000 - (lastTickMs_ % 1000 < 0 ? 1 : 0); }

    std::mt19937 random_{20261215};
    qint64 lastTickMs_ = 0;
};

TEST_F(SimulatedDay, EverySecondExaminedOnceThroughJitterLateTicksAndClockJumps)
{
    // 00:00 to 10:00, then the clock is set forward ten minutes.
    TickThrough(0, 10 * 3600 * 1000);
    const qint64 beforeForwardJump = LastTickSecond();
    Tick((10 * 3600 + 600) * 1000 + 200);
    const qint64 afterForwardJump = LastTickSecond();
    // On to 15:00, then the clock is set back an hour.
    TickThrough((10 * 3600 + 601) * 1000, 15 * 3600 * 1000);
    const qint64 beforeBackwardJump = LastTickSecond();
    Tick(14 * 3600 * 1000 + 300);
    const qint64 afterBackwardJump = LastTickSecond();
    // The rest of the day, and one tick just past midnight for its last second.
    TickThrough((14 * 3600 + 1) * 1000, 24 * 3600 * 1000);
    Tick(24 * 3600 * 1000 + 100);

    QHash<QString, int> rang;
    for (const LocalNotification& n : notifier->presented)
        ++rang[n.alertBody];

    int once = 0;
    int twice = 0;
    int skipped = 0;
    for (int i = 0; i < kEntries; ++i) {
        const qint64 second = EntrySecondOfDay(i);
        int expected = 1;
        if (second > beforeForwardJump && second < afterForwardJump)
            expected = 0;
        else if (second >= afterBackwardJump && second <= beforeBackwardJump)
            expected = 2;
        const int got = rang.value(QStringLiteral("通知内容") + EntryMessageFor(i));
        EXPECT_EQ(got, expected) << "entry " << i << " at second " << second << " of the day";
        (expected == 0 ? skipped : expected == 1 ? once : twice)++;
    }
    EXPECT_EQ(ring.plays, notifier->presented.size());
    EXPECT_TRUE(boxes.isEmpty() && logged.isEmpty())
        << (boxes + logged).join(QLatin1Char('\n')).toStdString();

    std::cout << "simulated day: " << kEntries << " entries, " << once << " rang once, " << twice
              << " rang twice (repeated hour), " << skipped << " skipped by the forward jump; "
              << notifier->presented.size() << " notifications, " << ring.plays << " rings\n";
}

} // namespace
