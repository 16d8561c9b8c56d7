#include "Clock.h"
#include "AlarmEntry.h"

#include "QtPrinters.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(ClockText, IsTwoDigitTwentyFourHourWithColonsOnEveryLocale)
{
    const std::pair<QTime, QString> cases[] = {
        {QTime(0, 0, 0), "00:00:00"},
        {QTime(7, 5, 9, 999), "07:05:09"},
        {QTime(13, 0, 0), "13:00:00"},
        {QTime(23, 59, 59), "23:59:59"},
    };
    // Finnish writes its times with "."; the clock text must not follow it.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Finnish, QLocale::Finland),
                                  QLocale(QLocale::Chinese, QLocale::China)}) {
        QLocale::setDefault(locale);
        for (const auto& [time, text] : cases)
            EXPECT_EQ(ClockText(QDateTime(QDate(2020, 2, 3), time)), text)
                << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

TEST(StatusText, DateTimeAndShortWeekday)
{
    const QDateTime monday(QDate(2020, 2, 3), QTime(14, 5, 9));
    EXPECT_EQ(StatusText(monday, QLocale(QLocale::Chinese, QLocale::China)),
              u"2020年02月03日 14:05:09 周一"_s);
    EXPECT_EQ(StatusText(monday, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"2020年02月03日 14:05:09 Mon"_s);
    EXPECT_EQ(StatusText(QDateTime(QDate(2021, 12, 26), QTime(0, 0, 0)),
                         QLocale(QLocale::Finnish, QLocale::Finland)),
              u"2021年12月26日 00:00:00 su"_s);
}

TEST(StatusText, NothingWhenTheWeekdayReadsXingqi)
{
    const QLocale hongKong(QLocale::Cantonese, QLocale::HongKong);
    ASSERT_TRUE(hongKong.dayName(1, QLocale::ShortFormat).contains(u"星期"_s))
        << "this Qt no longer has a locale with 星期 short day names";
    EXPECT_EQ(StatusText(QDateTime(QDate(2020, 2, 3), QTime(14, 5, 9)), hongKong), std::nullopt);
}

TEST(MatchingEntries, ComparesTheWholeTimePart)
{
    const QStringList entries = {
        "07:30:00=a", "07:30:00",    "07:30:00==b", "7:30:00=a", "07:30:001=x",
        "",           "07:30:00 =x", "x=07:30:00",  "07:30:0",   "07:30:00=开会",
    };
    EXPECT_EQ(MatchingEntries(entries, "07:30:00"), QList<int>({0, 1, 2, 9}));
    EXPECT_EQ(MatchingEntries(entries, "7:30:00"), QList<int>({3}));
    EXPECT_EQ(MatchingEntries(entries, "08:00:00"), QList<int>());
    EXPECT_EQ(MatchingEntries({}, "07:30:00"), QList<int>());
    EXPECT_EQ(MatchingEntries(entries, "x=07:30:00"), QList<int>()) << "no time part holds \"=\"";
}

// Short random lines over a tiny alphabet hit every boundary of the fast
// comparison; the reference is the plain definition.
TEST(MatchingEntries, AgreesWithTheTimePartDefinition)
{
    QRandomGenerator random(20200203);
    const QString alphabet = "07:=a";
    const QStringList keys = {"", "0", "07", "07:", "0:7", "a", "=", "07=0"};
    for (int round = 0; round < 200; ++round) {
        QStringList entries;
        for (int i = 0; i < 30; ++i) {
            QString entry;
            const int length = random.bounded(6);
            for (int j = 0; j < length; ++j)
                entry += alphabet[random.bounded(alphabet.size())];
            entries.append(entry);
        }
        for (const QString& key : keys) {
            QList<int> expected;
            for (int i = 0; i < entries.size(); ++i) {
                if (EntryTime(entries[i]) == key)
                    expected.append(i);
            }
            ASSERT_EQ(MatchingEntries(entries, key), expected)
                << key.toStdString() << " in " << entries.join('|').toStdString();
        }
    }
}

struct TrackerCase
{
    const char* name;
    QList<QDateTime> ticks;    // all but the last prime the tracker
    QList<QDateTime> examined; // what the last tick examines
};

class SecondTrackerTest : public testing::TestWithParam<TrackerCase>
{};

TEST_P(SecondTrackerTest, ExaminesEverySecondOnce)
{
    const TrackerCase& c = GetParam();
    SecondTracker tracker;
    QList<QDateTime> examined;
    for (const QDateTime& tick : c.ticks)
        examined = tracker.SecondsToExamine(tick);
    EXPECT_EQ(examined, c.examined);
    for (const QDateTime& second : examined) {
        EXPECT_EQ(second.time().msec(), 0);
        EXPECT_EQ(second.timeSpec(), c.ticks.back().timeSpec());
    }
}

QList<QDateTime> Range(const QDateTime& first, int count)
{
    QList<QDateTime> seconds;
    for (int i = 0; i < count; ++i)
        seconds.append(first.addSecs(i));
    return seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondTrackerTest,
    testing::Values(
        TrackerCase{"FirstTick", {Utc(2020, 2, 3, 7, 30, 0, 480)}, {Utc(2020, 2, 3, 7, 30, 0)}},
        TrackerCase{"NextSecond",
                    {Utc(2020, 2, 3, 7, 30, 0, 990), Utc(2020, 2, 3, 7, 30, 1, 5)},
                    {Utc(2020, 2, 3, 7, 30, 1)}},
        TrackerCase{"SecondTickInTheSameSecond",
                    {Utc(2020, 2, 3, 7, 30, 0, 10), Utc(2020, 2, 3, 7, 30, 0, 990)},
                    {}},
        TrackerCase{"LateTickCatchesUp",
                    {Utc(2020, 2, 3, 7, 29, 59), Utc(2020, 2, 3, 7, 30, 2, 300)},
                    Range(Utc(2020, 2, 3, 7, 30, 0), 3)},
        TrackerCase{"FiveMinutesLateIsCaughtUp",
                    {Utc(2020, 2, 3, 7, 25, 0), Utc(2020, 2, 3, 7, 30, 0)},
                    Range(Utc(2020, 2, 3, 7, 25, 1), 300)},
        TrackerCase{"LongerJumpExaminesOnlyNow",
                    {Utc(2020, 2, 3, 7, 25, 0), Utc(2020, 2, 3, 7, 30, 1)},
                    {Utc(2020, 2, 3, 7, 30, 1)}},
        TrackerCase{"BackwardJumpStartsAgain",
                    {Utc(2020, 2, 3, 7, 30, 5), Utc(2020, 2, 3, 7, 30, 2)},
                    {Utc(2020, 2, 3, 7, 30, 2)}},
        TrackerCase{
            "AfterBackwardJumpCountsOnFromThere",
            {Utc(2020, 2, 3, 7, 30, 5), Utc(2020, 2, 3, 7, 30, 2), Utc(2020, 2, 3, 7, 30, 4)},
            Range(Utc(2020, 2, 3, 7, 30, 3), 2)},
        TrackerCase{"Midnight",
                    {Utc(2020, 2, 3, 23, 59, 59), Utc(2020, 2, 4, 0, 0, 1)},
                    Range(Utc(2020, 2, 4, 0, 0, 0), 2)},
        TrackerCase{
            "YearEnd",
            {Utc(2020, 12, 31, 23, 59, 58), Utc(2021, 1, 1, 0, 0, 1)},
            {Utc(2020, 12, 31, 23, 59, 59), Utc(2021, 1, 1, 0, 0, 0), Utc(2021, 1, 1, 0, 0, 1)}},
        TrackerCase{"LocalTimeStaysLocal",
                    {QDateTime(QDate(2020, 2, 3), QTime(7, 29, 59)),
                     QDateTime(QDate(2020, 2, 3), QTime(7, 30, 0, 700))},
                    {QDateTime(QDate(2020, 2, 3), QTime(7, 30, 0))}}),
    [](const testing::TestParamInfo<TrackerCase>& info) { return info.param.name; });

TEST(SecondTracker, CountsRealSecondsAcrossDaylightSavingTime)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 2021-03-28 02:00 does not exist in Berlin: 01:59:59 is followed by 03:00:00.
    SecondTracker tracker;
    tracker.SecondsToExamine(QDateTime(QDate(2021, 3, 28), QTime(1, 59, 58), berlin));
    const QList<QDateTime> examined =
        tracker.SecondsToExamine(QDateTime(QDate(2021, 3, 28), QTime(3, 0, 1), berlin));
    QStringList texts;
    for (const QDateTime& second : examined) {
        EXPECT_EQ(second.timeZone(), berlin);
        texts.append(ClockText(second));
    }
    EXPECT_EQ(texts, QStringList({"01:59:59", "03:00:00", "03:00:01"}));
}

TEST(SecondTracker, ResetForgetsTheLastSecond)
{
    SecondTracker tracker;
    tracker.SecondsToExamine(Utc(2020, 2, 3, 7, 30, 0));
    tracker.Reset();
    EXPECT_EQ(tracker.SecondsToExamine(Utc(2020, 2, 3, 7, 30, 3)),
              QList<QDateTime>({Utc(2020, 2, 3, 7, 30, 3)}));
    EXPECT_EQ(tracker.SecondsToExamine(Utc(2020, 2, 3, 7, 30, 3)), QList<QDateTime>());
}

TEST(SystemClock, MonotonicTimeNeverGoesBack)
{
    SystemClock clock;
    const qint64 first = clock.MonotonicMs();
    EXPECT_GE(first, 0);
    EXPECT_GE(clock.MonotonicMs(), first);
    EXPECT_EQ(clock.Now().timeSpec(), Qt::LocalTime);
}

} // namespace
