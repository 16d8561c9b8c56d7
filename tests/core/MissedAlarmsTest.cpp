/*
 * Checks how a jump of the clock becomes a list of missed entries and then the text shown to the
 * user. The table feeds two ticks to a SecondTracker and passes the skipped span it reports to
 * MissedEntries; a separate test hands MissedEntries a span directly, and the last one checks the
 * title and body built from such entries. The entries are scrambled, so a result in list order
 * would fail.
 */
#include "MissedAlarms.h"

#include "CaseName.h"
#include "MissedEntries.h"
#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using CaseNamePrinting::PrintTo;

using namespace Qt::StringLiterals;

// In list order; the malformed ones never ring, so they are never missed.
const QStringList kEntries = {
    u"07:25:00=开始"_s,    u"07:25:01=第一秒"_s,
    u"00:01:00=零点后"_s,  u"07:28:00=会议=三楼"_s,
    u"07:30:00=末秒"_s,    u"7:26:00=不会响"_s,
    u"07:27:00"_s,         u"23:59:00=睡前"_s,
    u"07:28:00=乙"_s,      u"24:00:00=无此时"_s,
    u"07:30:01=现在"_s,    u"12:00:00=午饭"_s,
    u"07:29:00 =多空格"_s, u""_s,
    u"07:29:60=无此秒"_s,
};

struct MissedCase
{
    const char* name;
    QDateTime last; // the tick before the jump
    QDateTime now;
    QStringList missed;
};

// The day counts from 15 June 2027, so Shanghai(1, 0, 10, 0) is ten minutes past midnight on the
// 16th.
QDateTime Shanghai(int day, int h, int m, int s)
{
    return QDateTime(QDate(2027, 6, 15).addDays(day), QTime(h, m, s), QTimeZone("Asia/Shanghai"));
}

class MissedAlarmsTest : public testing::TestWithParam<MissedCase>
{};

// The tracker's span, as the window would pass it on.
TEST_P(MissedAlarmsTest, ListsTheEntriesTheJumpPassedOver)
{
    const MissedCase& c = GetParam();
    SecondTracker tracker;
    // The first tick only gives the tracker a point to measure from; the second makes the jump.
    tracker.Advance(c.last);
    const std::optional<SkippedSpan> skipped = tracker.Advance(c.now).skipped;
    // No span at all counts as nothing missed, which the first table row relies on.
    EXPECT_EQ(skipped ? MissedEntries(kEntries, *skipped) : QStringList(), c.missed);
}

// A jump of 300 seconds skips nothing, one of 301 skips the whole gap. Both ends stay out: from
// 07:25:00 to 07:30:01 the entries at those two times are not missed, while 07:25:01 and 07:30:00
// are. Entries that share 07:28:00 keep their list order. In the two-day row noon is listed last,
// as it first passes on the second day.
INSTANTIATE_TEST_SUITE_P(
    Table, MissedAlarmsTest,
    testing::Values(MissedCase{"InsideTheCatchUpWindowNothingIsMissed",
                               Shanghai(0, 7, 25, 0),
                               Shanghai(0, 7, 30, 0),
                               {}},
                    MissedCase{"JustPastTheWindow",
                               Shanghai(0, 7, 25, 0),
                               Shanghai(0, 7, 30, 1),
                               {u"07:25:01=第一秒"_s, u"07:27:00"_s, u"07:28:00=会议=三楼"_s,
                                u"07:28:00=乙"_s, u"07:30:00=末秒"_s}},
                    MissedCase{"AcrossMidnightInTheOrderTheyPassed",
                               Shanghai(0, 23, 50, 0),
                               Shanghai(1, 0, 10, 0),
                               {u"23:59:00=睡前"_s, u"00:01:00=零点后"_s}},
                    MissedCase{"OverTwoDaysEachEntryOnceAtItsFirstTime",
                               Shanghai(0, 12, 0, 1),
                               Shanghai(2, 12, 0, 0),
                               {u"23:59:00=睡前"_s, u"00:01:00=零点后"_s, u"07:25:00=开始"_s,
                                u"07:25:01=第一秒"_s, u"07:27:00"_s, u"07:28:00=会议=三楼"_s,
                                u"07:28:00=乙"_s, u"07:30:00=末秒"_s, u"07:30:01=现在"_s,
                                u"12:00:00=午饭"_s}}),
    CaseName());

// A day of entries, one a minute, in a scrambled list: a jump over four hours
// across midnight lists those four hours in the order they passed.
TEST(MissedEntries, ManyEntriesComeInTheOrderTheirTimesPassed)
{
    QStringList entries;
    for (int i = 0; i < 1440; ++i) {
        const int minute = (i * 7) % 1440; // 7 and 1440 share no factor: every minute once
        entries.append(QTime(0, 0).addSecs(minute * 60).toString(u"hh:mm:ss"_s) + u"=m"_s);
    }
    QStringList expected;
    // Minutes from 1440 on wrap past midnight in addSecs, so 1559 gives 01:59:00 and the list
    // holds 240 entries.
    for (int minute = 22 * 60; minute < 26 * 60; ++minute)
        expected.append(QTime(0, 0).addSecs(minute * 60).toString(u"hh:mm:ss"_s) + u"=m"_s);

    // Both ends of a span belong to it: 22:00:00 is expected, and the end at 01:59:59 keeps
    // 02:00:00 out.
    const SkippedSpan span{QDateTime(QDate(2027, 6, 15), QTime(22, 0), Qt::UTC),
                           QDateTime(QDate(2027, 6, 16), QTime(1, 59, 59), Qt::UTC)};
    EXPECT_EQ(MissedEntries(entries, span), expected);
}

// Entry i rings i seconds after eight and is numbered from one, so the tenth is 08:00:09=提醒 10.
QStringList Numbered(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(QTime(8, 0).addSecs(i).toString(u"hh:mm:ss"_s) + u"=提醒 "_s +
                       QString::number(i + 1));
    return entries;
}

TEST(MissedAlarmsBody, OneLinePerEntryAndTheRestCountedAfterTen)
{
    EXPECT_EQ(MissedAlarmsTitle(), u"错过的提醒"_s);
    EXPECT_EQ(MissedAlarmsBody({}), u""_s);
    // Only the first equals sign becomes a space; an entry without one gets no trailing space.
    EXPECT_EQ(MissedAlarmsBody({u"23:59:00=睡前"_s, u"07:27:00"_s, u"07:28:00=会议=三楼"_s}),
              u"23:59:00 睡前\n07:27:00\n07:28:00 会议=三楼"_s);

    const struct
    {
        int count;
        QString lastLine;
        // Ten entries fill ten lines; 25 give ten and a closing line that counts the other 15.
        qsizetype lines;
    } cuts[] = {
        {10, u"08:00:09 提醒 10"_s, 10},
        {11, u"还有 1 个"_s, 11},
        {25, u"还有 15 个"_s, 11},
    };
    for (const auto& cut : cuts) {
        const QStringList lines = MissedAlarmsBody(Numbered(cut.count)).split(u'\n');
        EXPECT_EQ(lines.size(), cut.lines) << cut.count;
        EXPECT_EQ(lines.last(), cut.lastLine) << cut.count;
        EXPECT_EQ(lines.mid(0, 10), MissedAlarmsBody(Numbered(10)).split(u'\n')) << cut.count;
    }
}

} // namespace
