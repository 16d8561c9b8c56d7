/*
 * Checks how an entry line is read into a rule, written back, put into words and asked for the
 * days it rings on, and how AlarmIndex answers for a whole list of rules. Lines go through
 * ReadEntryRule, which gives no rule for a line in no known form; such a line still takes up a row
 * in the index. The index tests keep a second source in step, a plain list or an index built entry
 * by entry, and make the same changes to both. Row numbers have to agree after each change.
 */
#include "EntryRule.h"

#include "AlarmEntry.h"
#include "AlarmIndex.h"
#include "CaseName.h"
#include "Clock.h"
#include "MatchingEntries.h"
#include "QtPrinters.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using Repeat = EntryRule::Repeat;

void PrintTo(const EntryRule& r, std::ostream* os)
{
    *os << (r.paused ? "#" : "") << RuleTimePart(r).toStdString();
}

namespace {

using CaseNamePrinting::PrintTo;

using namespace Qt::StringLiterals;

// One line with the rule it should be read as; the canonical text is looked at only when there is
// a rule.
struct FormCase
{
    const char* name;
    QString line;
    std::optional<EntryRule> rule; // nothing: a line in no form
    QString canonical;             // the time part written back
};

// The second counts from midnight, so 07:00:00 is 25200. The helpers leave unused fields at their
// defaults, and since whole rules are compared, ReadEntryRule must leave them so too.
EntryRule Daily(int second, bool paused = false)
{
    return {.date = {}, .second = second, .repeat = Repeat::Daily, .paused = paused};
}

// Monday is the lowest bit of days: 0x1F is Monday to Friday, 0x60 Saturday and Sunday, and 0x04
// Wednesday, written as the digit 3.
EntryRule OnDays(int second, quint8 days, bool paused = false)
{
    return {.date = {},
            .second = second,
            .repeat = Repeat::Weekdays,
            .weekdays = days,
            .paused = paused};
}

EntryRule Once(int second, QDate date, bool paused = false)
{
    return {.date = date, .second = second, .repeat = Repeat::Once, .paused = paused};
}

class EntryForms : public testing::TestWithParam<FormCase>
{};

// What each line means, and what the program writes when it changes it.
TEST_P(EntryForms, ReadForgivinglyAndWrittenCanonically)
{
    const FormCase& c = GetParam();
    const std::optional<EntryRule> rule = ReadEntryRule(c.line);
    // Two empty optionals are equal, so this also checks the lines that must not be read.
    EXPECT_EQ(rule, c.rule);
    if (rule) {
        EXPECT_EQ(RuleTimePart(*rule), c.canonical);
        // Only the time part is replaced. The message begins after the first "=" and may hold
        // further "=" and "/", so it must come through unchanged.
        const QString rewritten = EntryWithRule(c.line, *rule);
        EXPECT_EQ(EntryMessage(rewritten), EntryMessage(c.line)) << "the message is kept whole";
        EXPECT_EQ(ReadEntryRule(rewritten), rule) << "the written form reads the same";
    }
    // However it reads, no new form can be matched by the daily rule.
    if (rule && (rule->repeat != Repeat::Daily || rule->paused)) {
        // The daily rule compares the whole time part with a text such as 07:00:00. The added
        // "/12345" or "#" makes the two differ, so such a line does not ring daily by mistake.
        EXPECT_TRUE(MatchingEntries({c.line}, ReadingText(rule->second)).isEmpty());
    }
}

constexpr int k7 = 7 * 3600;

// Weekday digits form a set: 776 is read as Saturday and Sunday and written back as 67. All seven
// digits stay a weekday rule and do not turn into a daily one. Dates are padded, 2027-1-5 becoming
// 2027-01-05. One bad digit spoils the line: 18 is refused although 1 alone is a day.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryForms,
    testing::Values(
        FormCase{"Daily", u"07:00:00=起床"_s, Daily(k7), u"07:00:00"_s},
        FormCase{"DailyWithoutMessage", u"07:00:00"_s, Daily(k7), u"07:00:00"_s},
        FormCase{"Workdays", u"07:00:00/12345=起床"_s, OnDays(k7, 0x1F), u"07:00:00/12345"_s},
        FormCase{"WeekendDigitsInAnyOrderAndRepeated", u"07:00:00/776=a"_s, OnDays(k7, 0x60),
                 u"07:00:00/67"_s},
        FormCase{"EveryWeekday", u"07:00:00/7654321=a"_s, OnDays(k7, 0x7F), u"07:00:00/1234567"_s},
        FormCase{"Once", u"09:30:00/2026-12-24=平安夜聚餐"_s,
                 Once(9 * 3600 + 1800, QDate(2026, 12, 24)), u"09:30:00/2026-12-24"_s},
        FormCase{"OnceWithOneDigitMonthAndDay", u"09:30:00/2027-1-5=a"_s,
                 Once(9 * 3600 + 1800, QDate(2027, 1, 5)), u"09:30:00/2027-01-05"_s},
        FormCase{"PausedDaily", u"#07:00:00=起床"_s, Daily(k7, true), u"#07:00:00"_s},
        FormCase{"PausedWorkdays", u"#07:00:00/12345=起床"_s, OnDays(k7, 0x1F, true),
                 u"#07:00:00/12345"_s},
        FormCase{"MessageWithEqualsAndSlash", u"07:00:00/3=a=b/c"_s, OnDays(k7, 0x04),
                 u"07:00:00/3"_s},
        // Lines in no form never ring and are kept as they are.
        FormCase{"SingleDigits", u"7:0:0=a"_s, std::nullopt, {}},
        FormCase{"DayZero", u"07:00:00/0=a"_s, std::nullopt, {}},
        FormCase{"DayEight", u"07:00:00/18=a"_s, std::nullopt, {}},
        FormCase{"NothingAfterTheSlash", u"07:00:00/=a"_s, std::nullopt, {}},
        FormCase{"NoSuchDate", u"07:00:00/2026-02-30=a"_s, std::nullopt, {}},
        FormCase{"TwoDigitYear", u"07:00:00/26-12-24=a"_s, std::nullopt, {}},
        FormCase{"TwoMarks", u"##07:00:00=a"_s, std::nullopt, {}},
        FormCase{"MarkAfterTheTime", u"07:00:00#=a"_s, std::nullopt, {}},
        FormCase{"BlankBeforeTheSlash", u"07:00:00 /1=a"_s, std::nullopt, {}},
        FormCase{"Empty", QString(), std::nullopt, {}},
        FormCase{"NoHour24", u"24:00:00/1=a"_s, std::nullopt, {}}),
    CaseName());

// A dormant line is one that will not ring as things stand: it is paused, past or in no form.
struct WordsCase
{
    const char* name;
    QString line;
    QString words;
    bool dormant;
};

class EntryWords : public testing::TestWithParam<WordsCase>
{};

// What the list shows, and a screen reader says, at 2026-12-15 (a Tuesday) 08:00.
TEST_P(EntryWords, SayTheRepeatAndWhetherItCanRing)
{
    const WordsCase& c = GetParam();
    // The fixed moment makes the cases for past and coming dates independent of the day the tests
    // run.
    const QDateTime now(QDate(2026, 12, 15), QTime(8, 0));
    EXPECT_EQ(EntryInWords(c.line, now), c.words);
    EXPECT_EQ(EntryIsDormant(c.line, now), c.dormant);
}

// A daily line is shown as stored, with its "="; the repeating and dated forms get words and a
// blank before the message. 54321 becomes 工作日, 67 becomes 周末, and other sets are listed in week
// order, 742 as 周二、周四、周日. The year is given for a date in the next year and left out for this one.
// A date whose time is exactly now counts as past, since its second has had its turn.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryWords,
    testing::Values(
        WordsCase{"DailyAsStored", u"07:00:00=起床"_s, u"07:00:00=起床"_s, false},
        WordsCase{"NoFormSaysItCannotRing", u"7:00:00=x"_s, u"（无效）7:00:00=x"_s, true},
        WordsCase{"NoSuchDate", u"07:00:00/2026-02-30=x"_s, u"（无效）07:00:00/2026-02-30=x"_s,
                  true},
        WordsCase{"YearZero", u"07:00:00/0000-01-01=x"_s, u"（无效）07:00:00/0000-01-01=x"_s, true},
        WordsCase{"LeapSecond", u"23:59:60=x"_s, u"（无效）23:59:60=x"_s, true},
        WordsCase{"Midnight24", u"24:00:00=x"_s, u"（无效）24:00:00=x"_s, true},
        WordsCase{"NoWeekdayZero", u"07:00:00/12345670=x"_s, u"（无效）07:00:00/12345670=x"_s,
                  true},
        WordsCase{"Workdays", u"07:00:00/54321=起床"_s, u"07:00:00 工作日 起床"_s, false},
        WordsCase{"Weekend", u"07:00:00/67=懒觉"_s, u"07:00:00 周末 懒觉"_s, false},
        WordsCase{"SomeDays", u"07:00:00/135=跑步"_s, u"07:00:00 周一、周三、周五 跑步"_s, false},
        WordsCase{"DaysInWeekOrder", u"23:59:59/742=晚"_s, u"23:59:59 周二、周四、周日 晚"_s,
                  false},
        WordsCase{"Once", u"09:30:00/2026-12-24=平安夜聚餐"_s, u"12月24日 09:30:00 平安夜聚餐"_s,
                  false},
        WordsCase{"OnceNextYear", u"09:30:00/2027-01-05=a"_s, u"2027年1月5日 09:30:00 a"_s, false},
        WordsCase{"OnceLaterToday", u"09:30:00/2026-12-15=a"_s, u"12月15日 09:30:00 a"_s, false},
        WordsCase{"OnceEarlierToday", u"07:30:00/2026-12-15=a"_s, u"（已过）12月15日 07:30:00 a"_s,
                  true},
        WordsCase{"OnceThisVerySecondHasRung", u"08:00:00/2026-12-15=a"_s,
                  u"（已过）12月15日 08:00:00 a"_s, true},
        WordsCase{"OnceYesterday", u"09:30:00/2026-12-14=a"_s, u"（已过）12月14日 09:30:00 a"_s,
                  true},
        WordsCase{"PausedDaily", u"#07:00:00=起床"_s, u"（已暂停）07:00:00 每天 起床"_s, true},
        WordsCase{"PausedWorkdays", u"#07:00:00/12345=起床"_s, u"（已暂停）07:00:00 工作日 起床"_s,
                  true}),
    CaseName());

TEST(EntryRule, PickAndEditKeepTheRepeatOutOfTheTimeFields)
{
    // The mark and the repeat must not end up in the fields: "#07:05:09/12345" gives 07, 05 and
    // 09.
    EXPECT_EQ(PickedTimeFields(u"#07:05:09/12345=a"_s), (TimeFields{u"07"_s, u"05"_s, u"09"_s}));
    EXPECT_EQ(PickedTimeFields(u"09:30:00/2026-12-24=a"_s),
              (TimeFields{u"09"_s, u"30"_s, u"00"_s}));
    // A line in no form is split as far as it goes: the missing seconds stay empty, and 7 is not
    // padded.
    EXPECT_EQ(PickedTimeFields(u"7:5=a"_s), (TimeFields{u"7"_s, u"5"_s, QString()}))
        << "a line in no form as before";

    // The time and message come from the first line, the pause mark and the repeat from the
    // second.
    EXPECT_EQ(KeepingRule(u"08:15:00=新"_s, u"#07:00:00/12345=旧"_s), u"#08:15:00/12345=新");
    EXPECT_EQ(KeepingRule(u"08:15:00=新"_s, u"09:30:00/2026-12-24=旧"_s),
              u"08:15:00/2026-12-24=新");
    // An old line that is daily or in no form has nothing to hand on, so the new line stays as it
    // is.
    EXPECT_EQ(KeepingRule(u"08:15:00=新"_s, u"07:00:00=旧"_s), u"08:15:00=新");
    EXPECT_EQ(KeepingRule(u"08:15:00=新"_s, u"7:00:00=旧"_s), u"08:15:00=新");
}

TEST(EntryRule, RingsOnItsDaysOnlyAndNeverWhilePaused)
{
    const QDate monday(2026, 12, 14);
    const QDate saturday(2026, 12, 19);
    EXPECT_TRUE(OnDays(k7, 0x1F).RingsOn(monday));
    EXPECT_FALSE(OnDays(k7, 0x1F).RingsOn(saturday));
    EXPECT_TRUE(OnDays(k7, 0x60).RingsOn(saturday));
    EXPECT_TRUE(Once(k7, saturday).RingsOn(saturday));
    // A dated rule does not come back a week later, although that day is a Saturday too.
    EXPECT_FALSE(Once(k7, saturday).RingsOn(saturday.addDays(7)));
    EXPECT_FALSE(Daily(k7, true).RingsOn(monday));

    // From Monday the 14th the first weekend day is the 19th.
    EXPECT_EQ(OnDays(k7, 0x60).NextDay(monday), saturday);
    EXPECT_EQ(Once(k7, saturday).NextDay(monday), saturday);
    // Once its date is behind the day asked about, a dated rule has no next day, and a paused rule
    // has none whatever its repeat.
    EXPECT_EQ(Once(k7, monday).NextDay(saturday), std::nullopt);
    EXPECT_EQ(Daily(k7, true).NextDay(monday), std::nullopt);
}

// The index answers what the list would, also after rows are removed and
// replaced; for daily entries exactly as the daily rule does.
TEST(AlarmIndex, StaysInStepWithTheList)
{
    // Rows 0 and 5 are daily, 1 is for weekends, 3 for one Saturday and 4 is paused. Row 2 cannot
    // be read but keeps its number, or the rows after it would be off by one.
    QStringList list = {
        u"07:00:00=a"_s,       u"07:00:00/67=weekend"_s, u"x"_s, u"07:00:00/2026-12-19=once"_s,
        u"#07:00:00=paused"_s, u"07:00:00=b"_s};
    AlarmIndex index;
    for (const QString& entry : list)
        index.Append(entry);
    const QDate friday(2026, 12, 18);
    const QDate saturday(2026, 12, 19);
    EXPECT_EQ(index.RingingAt(friday, k7), QList<int>({0, 5}));
    // The two agree on this Friday because only daily rows ring on it. On the Saturday the index
    // also gives rows 1 and 3, which the daily rule does not know.
    EXPECT_EQ(index.RingingAt(friday, k7), MatchingEntries(list, u"07:00:00"_s));
    EXPECT_EQ(index.RingingAt(saturday, k7), QList<int>({0, 1, 3, 5}));
    EXPECT_EQ(index.RingingAt(saturday, k7 + 1), QList<int>());

    // Later rows move up: 1, 3 and 5 become 0, 2 and 4.
    index.Remove(0);
    list.removeFirst();
    EXPECT_EQ(index.RingingAt(saturday, k7), QList<int>({0, 2, 4}));
    list[3] = u"#07:00:00=paused"_s.mid(1); // resumed
    index.Replace(3, list[3]);
    EXPECT_EQ(index.RingingAt(friday, k7), QList<int>({3, 4}));
    list[0] = u"#07:00:00/67=weekend"_s;
    index.Replace(0, list[0]);
    EXPECT_EQ(index.RingingAt(saturday, k7), QList<int>({2, 3, 4}));
    // Checked before the optional is used in the lines below.
    ASSERT_TRUE(index.NextAfter(saturday, k7));
    // The moment asked about is left out: three rows ring on Saturday at that very second, yet the
    // answer is Sunday. Rows 3 and 4 both ring then, and the lower number is given.
    EXPECT_EQ(index.NextAfter(saturday, k7)->day, saturday.addDays(1));
    EXPECT_EQ(index.NextAfter(saturday, k7)->row, 3);
}

// A list long enough to be indexed by placing rather than sorting: few
// seconds, each with many rows of every form in turn, so that the order of
// rows within a second is what the index has to get right.
TEST(AlarmIndex, ALongListAssignedAtOnceAnswersAsOneBuiltEntryByEntry)
{
    const QDate friday(2026, 12, 18);
    QStringList list;
    for (int i = 0; i < 9000; ++i) {
        // Gives 14 different seconds: seven minutes, each at :00 or :59. As 7, 3 and 5 have no
        // common factor, each of these seconds meets each form within 105 rows.
        const QString time = ReadingText(k7 + i % 7 * 60 + (i % 3 == 0 ? 59 : 0));
        switch (i % 5) {
        case 0:
            list.append(time + u"=d"_s);
            break;
        case 1:
            list.append(time + u"/67=w"_s);
            break;
        case 2:
            // The dates run from Friday to Monday.
            list.append(time + u"/"_s + friday.addDays(i % 4).toString(u"yyyy-MM-dd"_s) + u"=o"_s);
            break;
        case 3:
            list.append(u"#"_s + time + u"=p"_s);
            break;
        default:
            list.append(u"x"_s);
            break;
        }
    }
    // One index is filled by Append and serves as the reference; the other takes all the rules at
    // once.
    AlarmIndex built;
    std::vector<std::optional<EntryRule>> rules;
    for (const QString& entry : list) {
        built.Append(entry);
        rules.push_back(ReadEntryRule(entry));
    }
    AlarmIndex assigned;
    // The rules are moved away, so the vector is not to be used after this.
    assigned.Assign(std::move(rules));

    // An ASSERT inside the lambda leaves only the lambda. After a failure the test still goes on
    // with the removals, and the text in when tells which pass failed.
    const auto expectSame = [&](const char* when) {
        // Five days cover the four dates used above, both weekend days and one day after the last
        // date.
        for (int ahead = 0; ahead < 5; ++ahead) {
            const QDate day = friday.addDays(ahead);
            // Begins one second before the first entry and ends one after the last, which is at 6
            // minutes 59 seconds past seven.
            for (int second = k7 - 1; second <= k7 + 7 * 60; ++second) {
                ASSERT_EQ(assigned.RingingAt(day, second), built.RingingAt(day, second))
                    << when << ", " << qPrintable(day.toString()) << " " << second;
                const auto next = assigned.NextAfter(day, second);
                const auto expected = built.NextAfter(day, second);
                // Both must have an answer or both have none; only then may they be read.
                ASSERT_EQ(next.has_value(), expected.has_value()) << when;
                if (next) {
                    ASSERT_EQ(std::tuple(next->row, next->day, next->second),
                              std::tuple(expected->row, expected->day, expected->second))
                        << when << ", " << qPrintable(day.toString()) << " " << second;
                }
            }
        }
    };
    expectSame("as loaded");
    // A removed or replaced row is found by its place in the order: one out
    // of place would stay behind and ring under another row's number.
    for (const int row : {8998, 4500, 2, 0}) {
        // The numbers fall, so taking out one row does not move those still to be removed.
        assigned.Remove(row);
        built.Remove(row);
    }
    // These numbers count in the shortened list of 8996 rows. The new rule falls on a second that
    // already has many rows, so each must find its place by row number among them.
    for (const int row : {1, 3, 6000}) {
        assigned.Replace(row, u"07:00:59=r"_s);
        built.Replace(row, u"07:00:59=r"_s);
    }
    expectSame("after rows were removed and replaced");
}

// Rules made other than from a line may carry a day before Julian day zero,
// which comes before the repeating rows; a long list of them still answers.
TEST(AlarmIndex, ALongListWithDaysBeforeTheRepeatingOnesStillAnswers)
{
    const QDate ancient(-4714, 1, 1);
    const QDate later(2026, 12, 18);
    // Makes sure the date really lies before day zero, as the case would otherwise test nothing
    // special.
    ASSERT_LT(ancient.toJulianDay(), 0);
    std::vector<std::optional<EntryRule>> rules;
    for (int i = 0; i < 6000; ++i)
        rules.push_back(i % 3 == 0 ? Daily(k7) : Once(k7, i % 3 == 1 ? ancient : later));
    AlarmIndex index;
    index.Assign(std::move(rules));
    // The 6000 rules are a third each daily, ancient and later. On either date the 2000 daily ones
    // ring with the 2000 of that date.
    EXPECT_EQ(index.RingingAt(ancient, k7).size(), 4000);
    EXPECT_EQ(index.RingingAt(later, k7).size(), 4000);
}

// The date a rule made "once" is offered: its own while still to come, else
// the next day its time comes.
TEST(DefaultOnceDate, IsTheNextDayTheTimeComes)
{
    const QDate today(2026, 3, 10);
    const QDateTime now(today, QTime(8, 0, 0));
    // Takes the rule without checking that there is one, so the lines in the table must be
    // readable.
    const auto rule = [](const char* line) {
        return *ReadEntryRule(QString::fromUtf8(line));
    };
    // The time must be later than now: 08:00:00 at 08:00:00 gives tomorrow. A rule's own date is
    // judged by the day alone, so 07:00:00/2026-03-10 keeps today although seven has passed. With
    // a date gone by only the time counts, and nine o'clock is still ahead today.
    const struct
    {
        const char* line;
        QDate expected;
    } cases[] = {
        {"09:00:00=later today", today},
        {"08:00:00=this second", today.addDays(1)},
        {"07:00:00/12345=passed", today.addDays(1)},
        {"07:00:00/2026-03-12=own date to come", QDate(2026, 3, 12)},
        {"07:00:00/2026-03-10=own date today", today},
        {"09:00:00/2026-03-01=own date passed", today},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultOnceDate(rule(c.line), now), c.expected) << c.line;
}

TEST(RepeatDays, NamesTheDaysARuleRingsOn)
{
    EXPECT_EQ(RepeatDays(*ReadEntryRule(u"07:00:00=a"_s)), EntryRule::kEveryDay);
    EXPECT_EQ(RepeatDays(*ReadEntryRule(u"07:00:00/67=a"_s)), EntryRule::kWeekend);
    // A dated rule repeats on no weekday, so its set is empty, even though its date falls on one.
    EXPECT_EQ(RepeatDays(*ReadEntryRule(u"07:00:00/2026-03-12=a"_s)), 0);
}

} // namespace
