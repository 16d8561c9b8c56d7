/*
 * Checks how the clock is put into words, how entries are matched by their time text, and which
 * seconds are examined when ticks come late or the clock is changed. The tracker tests turn
 * readings into zoned instants, pass them in order to one SecondTracker through AdvanceAll, and
 * compare the gathered texts and skipped spans with what is expected. The tracker carries its
 * history from tick to tick, so the order of ticks is part of each case. Long lists of texts are
 * folded by Runs before they are compared. The last tests turn a TZ path into a zone name.
 */
#include "Clock.h"
#include "AlarmEntry.h"
#include "MatchingEntries.h"

#include "CaseName.h"
#include "QtPrinters.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

// Stands in the global namespace because GoogleTest finds printers by argument-dependent lookup,
// which would not see one inside the unnamed namespace below.
inline void PrintTo(const SkippedSpan& span, std::ostream* os)
{
    *os << span.first.toString(Qt::ISODate).toStdString() << " to "
        << span.last.toString(Qt::ISODate).toStdString();
}

namespace {

using CaseNamePrinting::PrintTo;

using namespace Qt::StringLiterals;
using namespace std::string_literals;

TEST(ClockText, IsTwoDigitTwentyFourHourWithColonsOnEveryLocale)
{
    // The second row carries 999 ms: the text must drop the fraction, giving 07:05:09 and not
    // 07:05:10.
    const std::pair<QTime, QString> cases[] = {
        {QTime(0, 0, 0), "00:00:00"},
        {QTime(7, 5, 9, 999), "07:05:09"},
        {QTime(13, 0, 0), "13:00:00"},
        {QTime(23, 59, 59), "23:59:59"},
    };
    // Finnish writes its times with "."; the clock text must not follow it.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Finnish, QLocale::Finland),
                                  QLocale(QLocale::Chinese, QLocale::China)}) {
        // ClockText takes no locale, so the only way a locale could reach it here is through the
        // process-wide default.
        QLocale::setDefault(locale);
        for (const auto& [time, text] : cases)
            EXPECT_EQ(ClockText(QDateTime(QDate(2020, 2, 3), time)), text)
                << locale.name().toStdString();
    }
    // The default outlives this test; without this line later tests would run under Chinese, the
    // last locale of the loop.
    QLocale::setDefault(QLocale::c());
}

TEST(StatusText, DateTimeAndShortWeekday)
{
    // 3 February 2020 is a Monday. The 年月日 date and the digits stay the same under each locale;
    // only the weekday follows the locale passed in.
    const QDateTime monday(QDate(2020, 2, 3), QTime(14, 5, 9));
    EXPECT_EQ(StatusText(monday, QLocale(QLocale::Chinese, QLocale::China)),
              u"2020年02月03日 14:05:09 周一"_s);
    EXPECT_EQ(StatusText(monday, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"2020年02月03日 14:05:09 Mon"_s);
    // A Sunday at midnight: the hour is written 00, not 24 or 12, and the Finnish short name stays
    // in lower case.
    EXPECT_EQ(StatusText(QDateTime(QDate(2021, 12, 26), QTime(0, 0, 0)),
                         QLocale(QLocale::Finnish, QLocale::Finland)),
              u"2021年12月26日 00:00:00 su"_s);
}

TEST(StatusText, NothingWhenTheWeekdayReadsXingqi)
{
    const QLocale hongKong(QLocale::Cantonese, QLocale::HongKong);
    // Day 1 is Monday, the weekday of the date below. Were the locale data to change, the
    // expectation after this would fail for a reason that has nothing to do with StatusText, so
    // the premise is checked first.
    ASSERT_TRUE(hongKong.dayName(1, QLocale::ShortFormat).contains(u"星期"_s))
        << "this Qt no longer has a locale with 星期 short day names";
    EXPECT_EQ(StatusText(QDateTime(QDate(2020, 2, 3), QTime(14, 5, 9)), hongKong), std::nullopt);
}

TEST(MatchingEntries, ComparesTheWholeTimePart)
{
    // The time part ends at the first "=" or at the end of the line. Row 2 therefore matches
    // 07:30:00 with "=b" as its message, while row 4 (one digit more), row 6 (a trailing blank)
    // and row 8 (one digit less) do not.
    const QStringList entries = {
        "07:30:00=a", "07:30:00",    "07:30:00==b", "7:30:00=a", "07:30:001=x",
        "",           "07:30:00 =x", "x=07:30:00",  "07:30:0",   "07:30:00=开会",
    };
    EXPECT_EQ(MatchingEntries(entries, "07:30:00"), QList<int>({0, 1, 2, 9}));
    // The texts are compared as written and not as times: 7:30:00 finds row 3 alone, although rows
    // 0, 1, 2 and 9 mean the same time of day.
    EXPECT_EQ(MatchingEntries(entries, "7:30:00"), QList<int>({3}));
    EXPECT_EQ(MatchingEntries(entries, "08:00:00"), QList<int>());
    EXPECT_EQ(MatchingEntries({}, "07:30:00"), QList<int>());
    EXPECT_EQ(MatchingEntries(entries, "x=07:30:00"), QList<int>()) << "no time part holds \"=\"";
}

// Short random lines over a tiny alphabet hit every boundary of the fast
// comparison; the reference is the plain definition.
TEST(MatchingEntries, AgreesWithTheTimePartDefinition)
{
    // The fixed seed makes the same entries on each run, so that a failure can be repeated.
    QRandomGenerator random(20200203);
    const QString alphabet = "07:=a";
    // The empty key matches empty entries and those that begin with "=". The keys "=" and "07=0"
    // can match nothing, as a time part stops before the first "=".
    const QStringList keys = {"", "0", "07", "07:", "0:7", "a", "=", "07=0"};
    for (int round = 0; round < 200; ++round) {
        QStringList entries;
        for (int i = 0; i < 30; ++i) {
            QString entry;
            // Gives 0 to 5 characters, so entries come out shorter than, as long as and longer
            // than the keys, the longest of which has four.
            const int length = random.bounded(6);
            for (int j = 0; j < length; ++j)
                entry += alphabet[random.bounded(alphabet.size())];
            entries.append(entry);
        }
        for (const QString& key : keys) {
            QList<int> expected;
            for (int i = 0; i < entries.size(); ++i) {
                // EntryTime cuts out the time part and the whole of it is compared: slow, but
                // plain enough to judge MatchingEntries by.
                if (EntryTime(entries[i]) == key)
                    expected.append(i);
            }
            ASSERT_EQ(MatchingEntries(entries, key), expected)
                << key.toStdString() << " in " << entries.join('|').toStdString();
        }
    }
}

// A reading of the wall clock on the tracker tests' quiet day (no zone changes
// its offset near it) or the day after.
struct Reading
{
    int day; // 0 or 1
    QTime time;
};

QDate QuietDay(int day)
{
    return QDate(2027, 6, 15).addDays(day);
}

// The same reading is a different instant in each zone, which lets one table of readings serve
// several zones.
QDateTime At(const QTimeZone& zone, const Reading& r)
{
    return QDateTime(QuietDay(r.day), r.time, zone);
}

// As SkippedSpan holds it: the reading, not an instant.
QDateTime Read(const Reading& r)
{
    // UTC has no skipped or repeated hour, so it can hold a reading that a zone with daylight
    // saving lacks on that day.
    return QDateTime(QuietDay(r.day), r.time, Qt::UTC);
}

// count consecutive clock texts from first on, across midnight.
QStringList Texts(QTime first, int count)
{
    QStringList texts;
    // QTime wraps at 24 hours: from 23:59:59 a count of 3 gives 23:59:59, 00:00:00, 00:00:01.
    for (int i = 0; i < count; ++i)
        texts.append(first.addSecs(i).toString(u"hh:mm:ss"_s));
    return texts;
}

// Consecutive texts folded into "first-last" runs, so that a failure shows
// what was examined twice or left out rather than thousands of texts.
QString Runs(const QStringList& texts)
{
    // For example 07:30:00, 07:30:01, 08:00:00 becomes "07:30:00-07:30:01, 08:00:00-08:00:00": a
    // single text is a run that ends where it began.
    QStringList runs;
    // An invalid runFirst means that no run is open.
    QTime runFirst;
    QTime previous;
    for (const QString& text : texts) {
        const QTime time = QTime::fromString(text, u"hh:mm:ss"_s);
        // Adding a second to 23:59:59 gives 00:00:00, so a run goes on over midnight. A repeated
        // text or a step back ends it.
        if (runFirst.isValid() && time.isValid() && previous.addSecs(1) == time) {
            previous = time;
            continue;
        }
        if (runFirst.isValid())
            runs.append(runFirst.toString(u"hh:mm:ss"_s) + u'-' + previous.toString(u"hh:mm:ss"_s));
        // A text that is no time leaves both invalid, so no run is open after it, and the text
        // itself is added as it stands.
        runFirst = previous = time;
        if (!time.isValid())
            runs.append(text);
    }
    // Inside the loop a run is closed only by the text that breaks it, so the last one has to be
    // closed here.
    if (runFirst.isValid())
        runs.append(runFirst.toString(u"hh:mm:ss"_s) + u'-' + previous.toString(u"hh:mm:ss"_s));
    return runs.join(u", "_s);
}

// One row of the table: the readings at which the clock is ticked and what the tracker must answer
// in total. Rows in which nothing is skipped leave the last field out.
struct TrackerCase
{
    const char* name;
    QList<Reading> ticks;
    QStringList examined;         // by all the ticks together, in order
    QList<SkippedSpan> skipped{}; // reported by all the ticks together
};

QTime T(int h, int m, int s, int ms = 0)
{
    return QTime(h, m, s, ms);
}

// The rows sit on both sides of the limits. A gap of 300 seconds is caught up, giving 301 readings
// from 07:25:00 to 07:30:00; with 301 seconds only the new reading is examined and 07:25:01 to
// 07:30:00 is reported as skipped. After a step back the latest reading examined still counts:
// with 08:00:00 done, then 07:00:00, a tick at 08:30:00 reports a span from 08:00:01 only. The
// readings before it had their turn.
const TrackerCase kTrackerCases[] = {
    {"FirstTick", {{0, T(7, 30, 0, 480)}}, {"07:30:00"}},
    {"NextSecond", {{0, T(7, 30, 0, 990)}, {0, T(7, 30, 1, 5)}}, {"07:30:00", "07:30:01"}},
    {"SecondTickInTheSameSecond", {{0, T(7, 30, 0, 10)}, {0, T(7, 30, 0, 990)}}, {"07:30:00"}},
    {"LateTickCatchesUp", {{0, T(7, 29, 59)}, {0, T(7, 30, 2, 300)}}, Texts(T(7, 29, 59), 4)},
    {"FiveMinutesLateIsCaughtUp", {{0, T(7, 25, 0)}, {0, T(7, 30, 0)}}, Texts(T(7, 25, 0), 301)},
    {"JustPastFiveMinutesOnlyNowAndTheRestSkipped",
     {{0, T(7, 25, 0)}, {0, T(7, 30, 1)}, {0, T(7, 30, 2)}},
     {"07:25:00", "07:30:01", "07:30:02"},
     {{Read({0, T(7, 25, 1)}), Read({0, T(7, 30, 0)})}}},
    {"SetForwardAnHour",
     {{0, T(7, 25, 0)}, {0, T(8, 25, 0)}},
     {"07:25:00", "08:25:00"},
     {{Read({0, T(7, 25, 1)}), Read({0, T(8, 24, 59)})}}},
    {"CatchesUpAcrossMidnight",
     {{0, T(23, 59, 59)}, {1, T(0, 0, 1)}},
     {"23:59:59", "00:00:00", "00:00:01"}},
    {"SkipsAcrossMidnight",
     {{0, T(23, 50, 0)}, {1, T(0, 10, 0)}},
     {"23:50:00", "00:10:00"},
     {{Read({0, T(23, 50, 1)}), Read({1, T(0, 9, 59)})}}},
    {"BackThreeSecondsLivesThemAgain",
     {{0, T(7, 30, 5)},
      {0, T(7, 30, 2)},
      {0, T(7, 30, 3)},
      {0, T(7, 30, 5, 900)},
      {0, T(7, 30, 6)}},
     {"07:30:05", "07:30:02", "07:30:03", "07:30:04", "07:30:05", "07:30:06"}},
    {"BackAnHourSkipsNothingThatHadItsTurn",
     {{0, T(8, 0, 0)}, {0, T(7, 0, 0)}, {0, T(7, 59, 59)}, {0, T(8, 0, 1)}},
     {"08:00:00", "07:00:00", "07:59:59", "08:00:00", "08:00:01"}},
    {"BackTwoHoursFiftyNine",
     {{0, T(10, 0, 0)}, {0, T(7, 1, 0)}, {0, T(10, 0, 1)}},
     {"10:00:00", "07:01:00", "10:00:01"}},
    {"BackExactlyThreeHours",
     {{0, T(10, 0, 0)}, {0, T(7, 0, 0)}, {0, T(10, 0, 1)}},
     {"10:00:00", "07:00:00", "10:00:01"}},
    {"BackMoreThanThreeHoursStartsAfresh",
     {{0, T(10, 0, 0)}, {0, T(6, 59, 59)}, {0, T(7, 0, 0)}},
     {"10:00:00", "06:59:59", "07:00:00"}},
    {"BackAcrossMidnightIsAStepBackNotADayAhead",
     {{1, T(0, 0, 5)}, {0, T(23, 59, 58)}, {1, T(0, 0, 6)}},
     {"00:00:05", "23:59:58", "23:59:59", "00:00:00", "00:00:01", "00:00:02", "00:00:03",
      "00:00:04", "00:00:05", "00:00:06"}},
    {"LateTickOverTheLastExaminedAfterAStepBack",
     {{0, T(8, 0, 0)}, {0, T(7, 0, 0)}, {0, T(7, 59, 58)}, {0, T(8, 0, 2)}},
     {"08:00:00", "07:00:00", "07:59:58", "07:59:59", "08:00:00", "08:00:01", "08:00:02"}},
    {"SuspendedPastTheLastExaminedAfterAStepBack",
     {{0, T(8, 0, 0)}, {0, T(7, 0, 0)}, {0, T(8, 30, 0)}},
     {"08:00:00", "07:00:00", "08:30:00"},
     {{Read({0, T(8, 0, 1)}), Read({0, T(8, 29, 59)})}}},
};

struct Examined
{
    QStringList texts;
    QList<SkippedSpan> skipped;
};

// Tells the readings of a single tick; the overload above makes the expected texts. An ordinary
// tick has one reading, a late one several, and a second tick in the same second none.
QStringList Texts(const SecondTracker::Tick& tick)
{
    QStringList texts;
    for (const qint64 reading : tick.readings)
        texts.append(ReadingText(reading));
    return texts;
}

// The tracker is taken by reference and keeps its history, so a test can call this again and go on
// from the last tick. Texts of all ticks are joined, which means the result does not show which
// tick brought which reading.
Examined AdvanceAll(SecondTracker& tracker, const QList<QDateTime>& ticks)
{
    Examined all;
    for (const QDateTime& tick : ticks) {
        const SecondTracker::Tick result = tracker.Advance(tick);
        all.texts += Texts(result);
        // Only a tick that left readings out carries a span, so most cases gather none.
        if (result.skipped)
            all.skipped.append(*result.skipped);
    }
    return all;
}

class SecondTrackerTest : public testing::TestWithParam<std::tuple<TrackerCase, std::string>>
{};

// The same readings in a zone without daylight saving, one with it, and UTC.
TEST_P(SecondTrackerTest, ExaminesEachReadingTheClockShows)
{
    const auto& [c, zoneId] = GetParam();
    const QTimeZone zone(QByteArray::fromStdString(zoneId));
    // An unknown zone stops the test here; otherwise the invalid times made from it would fail
    // below without naming the cause.
    ASSERT_TRUE(zone.isValid()) << zoneId;
    QList<QDateTime> ticks;
    for (const Reading& r : c.ticks)
        ticks.append(At(zone, r));
    SecondTracker tracker;
    const Examined all = AdvanceAll(tracker, ticks);
    // Folding both sides hides no error of order: a missing, repeated or misplaced second breaks a
    // run and shows in the text.
    EXPECT_EQ(Runs(all.texts), Runs(c.examined));
    EXPECT_EQ(all.skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondTrackerTest,
                         testing::Combine(testing::ValuesIn(kTrackerCases),
                                          testing::Values("UTC"s, "Asia/Shanghai"s,
                                                          "Europe/Berlin"s)),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so the slash goes: FirstTick with Europe/Berlin becomes
                             // FirstTick_EuropeBerlin.
                             QString zone = QString::fromStdString(std::get<1>(info.param));
                             zone.remove(u'/');
                             return std::get<0>(info.param).name +
                                    QString("_"_L1 + zone).toStdString();
                         });

// The daylight-saving nights of Berlin in 2027: at 02:00 on 28 March the clock
// jumps to 03:00; at 03:00 on 31 October it goes back to 02:00.
class DaylightSaving : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // zone.
    void SetUp() override { ASSERT_TRUE(berlin.isValid()); }

    // Ticks once a real second from a reading on, count times.
    QList<QDateTime> EverySecond(const QDateTime& first, int count) const
    {
        // addSecs moves a zoned time by real seconds, so the reading jumps or repeats by itself
        // where the zone changes its offset.
        QList<QDateTime> ticks;
        for (int i = 0; i < count; ++i)
            ticks.append(first.addSecs(i));
        return ticks;
    }

    // A reading the clock shows twice would not say which of the two is meant. The tests therefore
    // name a time before the repeated hour and add seconds to get into it.
    QDateTime Berlin(QDate date, QTime time) const { return QDateTime(date, time, berlin); }

    const QTimeZone berlin{"Europe/Berlin"};
    const QDate spring{2027, 3, 28};
    const QDate autumn{2027, 10, 31};
    // GoogleTest builds the fixture anew for each test, so this one starts without history.
    SecondTracker tracker;
};

TEST_F(DaylightSaving, AutumnRepeatedHourIsLivedTwice)
{
    // Two real hours and four seconds show the readings 01:59:58 to 03:00:01,
    // the hour from 02:00 twice; the schedule rings each entry in it once.
    const Examined all = AdvanceAll(tracker, EverySecond(Berlin(autumn, T(1, 59, 58)), 7204));
    // 7204 ticks cover 7203 seconds after 01:59:58. The comma marks the step back: 02:59:59 is
    // followed by 02:00:00, and both passes through the hour are complete.
    EXPECT_EQ(Runs(all.texts), u"01:59:58-02:59:59, 02:00:00-03:00:01"_s);
    EXPECT_TRUE(all.skipped.isEmpty());
}

TEST_F(DaylightSaving, AutumnLateTickOverTheStepBackLeavesItsSecondToTheRepeat)
{
    const QDateTime summer = Berlin(autumn, T(1, 59, 58)).addSecs(3600); // 02:59:58 summer time
    // Only sets the starting point; the texts of this tick are of no interest.
    AdvanceAll(tracker, {summer});
    // Three real seconds later it reads 02:00:01, and the hour is lived again;
    // 02:59:59 comes round an hour later.
    EXPECT_EQ(AdvanceAll(tracker, {summer.addSecs(3)}).texts, QStringList({"02:00:01"}));
    // 3597 ticks from 02:00:02 on end at 02:59:58, the second before the one the late tick passed
    // over.
    EXPECT_EQ(Runs(AdvanceAll(tracker, EverySecond(summer.addSecs(4), 3597)).texts),
              u"02:00:02-02:59:58"_s);
    // 3601 seconds after 02:59:58 summer time the clock shows 02:59:59 again, now winter time.
    // Here the second left out above gets its turn.
    EXPECT_EQ(AdvanceAll(tracker, {summer.addSecs(3601), summer.addSecs(3602)}).texts,
              QStringList({"02:59:59", "03:00:00"}));
}

TEST_F(DaylightSaving, SpringSkippedHourIsExaminedAtTheJumpInOrder)
{
    AdvanceAll(tracker, {Berlin(spring, T(1, 59, 59))});
    // One real second passes, yet 3601 readings are due. An hour the zone leaves out is examined
    // in full, unlike the hour in SetForwardAnHour, where the clock was set and the readings are
    // reported as skipped.
    const SecondTracker::Tick jump = tracker.Advance(Berlin(spring, T(3, 0, 0)));
    EXPECT_EQ(Runs(Texts(jump)), u"02:00:00-03:00:00"_s);
    EXPECT_EQ(jump.skipped, std::nullopt);
    // The tick after the jump brings one reading, so nothing of the hour is examined again.
    EXPECT_EQ(Texts(tracker.Advance(Berlin(spring, T(3, 0, 1)))), QStringList({"03:00:01"}));
}

TEST_F(DaylightSaving, SpringLateTickCatchesUpThroughTheJump)
{
    const Examined all =
        AdvanceAll(tracker, {Berlin(spring, T(1, 59, 50)), Berlin(spring, T(3, 4, 0))});
    // The clock moves on by 1:04:10 but only 4 minutes 10 seconds really pass. That is within the
    // five minutes, so all 3851 readings are examined.
    EXPECT_EQ(Runs(all.texts), u"01:59:50-03:04:00"_s);
    EXPECT_TRUE(all.skipped.isEmpty());
}

TEST_F(DaylightSaving, SuspendedThroughTheNightSkipsAllItsReadings)
{
    // Seven hours on the clock, six in real time: too long to catch up, and the span then takes in
    // the hour that was not shown at all.
    const Examined springNight =
        AdvanceAll(tracker, {Berlin(spring, T(1, 0, 0)), Berlin(spring, T(8, 0, 0))});
    EXPECT_EQ(springNight.texts, QStringList({"01:00:00", "08:00:00"}));
    EXPECT_EQ(springNight.skipped,
              QList<SkippedSpan>({{QDateTime(spring, T(1, 0, 1), Qt::UTC),
                                   QDateTime(spring, T(7, 59, 59), Qt::UTC)}}));

    // The fixture's tracker already holds the spring morning, so the autumn night needs one
    // without history.
    SecondTracker autumnTracker;
    const QDateTime before = Berlin(autumn, T(1, 30, 0));
    // Three real hours pass; the clock moves on two.
    const Examined autumnNight = AdvanceAll(autumnTracker, {before, before.addSecs(3 * 3600)});
    EXPECT_EQ(autumnNight.texts, QStringList({"01:30:00", "03:30:00"}));
    EXPECT_EQ(autumnNight.skipped,
              QList<SkippedSpan>({{QDateTime(autumn, T(1, 30, 1), Qt::UTC),
                                   QDateTime(autumn, T(3, 29, 59), Qt::UTC)}}));
}

// The local time of the machine, as the window reads it, goes through the
// same rule.
TEST(SecondTracker, LocalTimeIsReadAsShown)
{
    SecondTracker tracker;
    // Made without a zone, so it is local time. 1700 ms later it reads 07:30:00.700, which counts
    // as 07:30:00.
    const QDateTime start(QDate(2020, 2, 3), QTime(7, 29, 59));
    const Examined all = AdvanceAll(tracker, {start, start.addMSecs(1700)});
    EXPECT_EQ(all.texts, QStringList({"07:29:59", "07:30:00"}));
}

} // namespace

namespace {

using namespace Qt::StringLiterals;

// One TZ value and the zone name expected from it; no value means the path names no zone and TZ is
// to be left alone.
struct ZonePathCase
{
    const char* name;
    QString tz;
    std::optional<QString> zone;
};

class ZoneOfPath : public testing::TestWithParam<ZonePathCase>
{};

// TZ as a path below the zone folder names the zone it is; anything else is
// left as it is.
TEST_P(ZoneOfPath, NamesTheZoneOfAFileBelowTheZoneFolder)
{
    EXPECT_EQ(ZoneNameOfPath(GetParam().tz, QStringLiteral("/usr/share/zoneinfo")),
              GetParam().zone);
}

// The path is tidied before it is judged: "./Europe//../Asia/Tokyo" comes down to Asia/Tokyo, and
// a leading posix folder is not part of the name. The folder must match as a whole component, so
// zoneinfo2 does not count as zoneinfo, and the folder with nothing below it names no zone.
INSTANTIATE_TEST_SUITE_P(
    Table, ZoneOfPath,
    testing::Values(
        ZonePathCase{"WithColon", u":/usr/share/zoneinfo/Europe/Berlin"_s, u"Europe/Berlin"_s},
        ZonePathCase{"WithoutColon", u"/usr/share/zoneinfo/America/New_York"_s,
                     u"America/New_York"_s},
        ZonePathCase{"DotsAndDoubleSlashes", u":/usr/share/zoneinfo/./Europe//../Asia/Tokyo"_s,
                     u"Asia/Tokyo"_s},
        ZonePathCase{"PosixFolder", u"/usr/share/zoneinfo/posix/Europe/Berlin"_s,
                     u"Europe/Berlin"_s},
        ZonePathCase{"ANameAlready", u"Europe/Berlin"_s, std::nullopt},
        ZonePathCase{"ANameWithColon", u":Europe/Berlin"_s, std::nullopt},
        ZonePathCase{"AFileElsewhere", u"/etc/localtime"_s, std::nullopt},
        ZonePathCase{"TheFolderItself", u"/usr/share/zoneinfo/"_s, std::nullopt},
        ZonePathCase{"AFolderNamedAlike", u"/usr/share/zoneinfo2/Europe/Berlin"_s, std::nullopt},
        ZonePathCase{"Empty", QString(), std::nullopt}),
    CaseName());

} // namespace
