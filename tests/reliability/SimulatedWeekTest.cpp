// A week of the hidden window in Berlin, each with a daylight-saving night on
// its Sunday: the program sleeps until the schedule's next wake, which comes a
// little late, now and then seconds late; the clock is set forward ten minutes
// on Tuesday and back an hour on Thursday. Daily, workday, weekend, dated and
// paused entries: each rings once on each day its repeat names and never on
// another; a paused one never; what the forward jump passed over is listed,
// not rung.

#include "EntryRule.h"
#include "WindowFixture.h"

#include <QHash>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace {

struct Entry
{
    QString line;
    QString message;
};

// The week's list: every 7 minutes through the day, the repeats taking turns;
// two dated entries on Wednesday, one of them in the night's small hours.
QList<Entry> WeekEntries(QDate monday)
{
    QList<Entry> entries;
    const char* const repeats[] = {"", "/12345", "/67", "/135", "#"};
    for (int i = 0; i * 7 * 60 < 24 * 3600; ++i) {
        const QString time = QTime(0, 0).addSecs(i * 7 * 60 + i % 60).toString(u"hh:mm:ss");
        const QString repeat = QString::fromLatin1(repeats[i % 5]);
        const QString message = QStringLiteral("提醒%1").arg(i);
        const QString clock = repeat == u"#" ? QString(u'#' + time) : QString(time + repeat);
        const QString line = clock + u'=' + message;
        entries.append({line, message});
    }
    for (const QTime time : {QTime(2, 30), QTime(12, 0, 30)}) {
        const QString message = QStringLiteral("单次%1").arg(time.hour());
        entries.append({time.toString(u"hh:mm:ss") + u'/' +
                            monday.addDays(2).toString(u"yyyy-MM-dd") + u'=' + message,
                        message});
    }
    return entries;
}

class SimulatedWeek : public WindowTest, public testing::WithParamInterface<QDate>
{
protected:
    QDateTime At(QDate day, QTime time) const { return QDateTime(day, time, berlin_); }

    const QTimeZone berlin_{"Europe/Berlin"};
    std::mt19937 random_{20261215};
};

TEST_P(SimulatedWeek, EachEntryRingsOnItsDaysOnlyWhileTheProgramSleeps)
{
    ASSERT_TRUE(berlin_.isValid());
    const QDate monday = GetParam();
    const QList<Entry> entries = WeekEntries(monday);
    QByteArray list;
    for (const Entry& e : entries)
        list += e.line.toUtf8() + "\r\n";
    WriteDat(list);
    clock.SetNow(At(monday, QTime(0, 0)).addSecs(-30));
    TForm1& f = Open();
    f.show();
    f.N2Click(); // hidden: from here on the program only wakes when told

    const QDate tuesday = monday.addDays(1);
    const QDate thursday = monday.addDays(3);
    const QDateTime forwardFrom = At(tuesday, QTime(9, 0));
    const QDateTime backFrom = At(thursday, QTime(15, 0));
    bool forwardDone = false;
    bool backDone = false;
    QDateTime lastTick; // the reading of the tick before the jump
    QDateTime forwardTo;
    std::uniform_int_distribution<int> late(0, 900);
    std::uniform_int_distribution<int> percent(0, 99);
    int wakes = 0;
    QDateTime previous = clock.Now();
    const QDateTime end = At(monday.addDays(7), QTime(0, 0));
    while (clock.Now() < end) {
        ASSERT_TRUE(waker.armedInMs) << "asleep with nothing to wake it for";
        qint64 sleep = *waker.armedInMs + late(random_);
        if (percent(random_) < 3)
            sleep += 1000 * (1 + percent(random_) % 3); // a busy machine: seconds late
        if (clock.Now().addMSecs(sleep) >= end)
            break;
        clock.Advance(sleep);
        if (!forwardDone && clock.Now() >= forwardFrom) {
            lastTick = previous;
            forwardTo = clock.Now().addSecs(10 * 60);
            clock.SetNow(forwardTo); // the wall clock set, which wakes it
            forwardDone = true;
        } else if (!backDone && clock.Now() >= backFrom) {
            clock.SetNow(clock.Now().addSecs(-3600));
            backDone = true;
        }
        f.Timer_SYSTIMETimer();
        previous = clock.Now();
        ++wakes;
    }

    // How often the program rang each message ("通知内容" and the message).
    QHash<QString, int> rang;
    QStringList missedBodies;
    for (const LocalNotification& n : notifier->presented) {
        if (n.title == u"信息提示")
            ++rang[n.alertBody.mid(4)];
        else
            missedBodies.append(n.alertBody);
    }
    const int lastSecond = lastTick.time().msecsSinceStartOfDay() / 1000;
    const int jumpSecond = forwardTo.time().msecsSinceStartOfDay() / 1000;
    int rings = 0;
    int skipped = 0;
    for (const Entry& e : entries) {
        const std::optional<EntryRule> rule = ReadEntryRule(e.line);
        ASSERT_TRUE(rule) << e.line.toStdString();
        int expected = 0;
        for (int d = 0; d < 7; ++d) {
            const QDate day = monday.addDays(d);
            if (!rule->RingsOn(day))
                continue;
            // Passed over by the forward jump: listed, not rung.
            if (day == tuesday && rule->second > lastSecond && rule->second < jumpSecond) {
                ++skipped;
                continue;
            }
            ++expected;
        }
        EXPECT_EQ(rang.value(e.message), expected) << e.line.toStdString();
        rings += expected;
    }
    EXPECT_TRUE(errors.boxes.isEmpty() && errors.logged.isEmpty())
        << (errors.boxes + errors.logged).join(u'\n').toStdString();
    EXPECT_LE(missedBodies.size(), 1) << "one list for the one jump";
    // Asleep nearly all week: a wake to ready the ring and one to ring, for
    // each alarm, and few besides.
    EXPECT_LE(wakes, 2 * rings + 50);
    std::cout << "simulated week from " << monday.toString(Qt::ISODate).toStdString() << ": "
              << entries.size() << " entries, " << rings << " rings, " << skipped
              << " skipped by the jump, " << wakes << " wakes\n";
}

// Weeks ending in the spring night (02:00-02:59 skipped) and the autumn one
// (repeated).
INSTANTIATE_TEST_SUITE_P(DaylightSavingWeeks, SimulatedWeek,
                         testing::Values(QDate(2027, 3, 22), QDate(2027, 10, 25)),
                         [](const testing::TestParamInfo<QDate>& info) {
                             return info.param.month() == 3 ? "Spring" : "Autumn";
                         });

} // namespace
