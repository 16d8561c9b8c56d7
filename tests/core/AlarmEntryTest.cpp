/*
 * Checks the text functions behind one stored alarm line: splitting it, reading its time and
 * message, composing it, and turning typed fields into a line fit to store. Most tests run over a
 * table, pairing an input with the exact result expected, so a new rule usually means a new row.
 * The last two tables build on each other: CheckTimeFields accepts or refuses a typed time and
 * pads it, and PrepareEntry adds the message to the accepted fields or gives nothing to store. The
 * tests share no state and may run in any order.
 */
#include "AlarmEntry.h"

#include "CaseName.h"
#include "CorePrinters.h"

#include <gtest/gtest.h>

namespace {

// Text with n separators gives n + 1 fields, so "==" gives three empty ones. Empty text is the
// exception: it gives no field at all, not one empty field.
TEST(SplitFields, KeepsEveryFieldAndGivesNoneForEmptyText)
{
    struct Case
    {
        QString text;
        QStringList fields;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {"abc"}},
        {"a=b", {"a", "b"}},
        {"=a", {"", "a"}},
        {"a=", {"a", ""}},
        {"=", {"", ""}},
        {"a==b", {"a", "", "b"}},
        {"==", {"", "", ""}},
        {"07:30:00=开会=晚", {"07:30:00", "开会", "晚"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFields(c.text, u'='), c.fields) << c.text.toStdString();
}

// The first '=' ends the time and all later ones belong to the message, so "07:30:00=a=b" has the
// message "a=b". Nothing is trimmed or checked here: " 7 " keeps its spaces and "a:b" is still
// read as a time.
TEST(AlarmEntry, ReadsOnlyTheEntrysOwnText)
{
    struct Case
    {
        QString entry;
        QString time;
        QString message;
        TimeFields fields;
    };
    // There are always three time fields: "7:0" leaves the third empty, and "1:2:3:4" drops the
    // fourth although EntryTime still returns it. Colons after the '=' never count, as "a:b=x:y:z"
    // shows.
    const Case cases[] = {
        {"07:30:00=开会", "07:30:00", "开会", {"07", "30", "00"}},
        {"07:30:00=a=b", "07:30:00", "a=b", {"07", "30", "00"}},
        {"07:30:00=", "07:30:00", "", {"07", "30", "00"}},
        {"07:30:00", "07:30:00", "", {"07", "30", "00"}},
        {"", "", "", {"", "", ""}},
        {"=x", "", "x", {"", "", ""}},
        {"7:0", "7:0", "", {"7", "0", ""}},
        {"12=m", "12", "m", {"12", "", ""}},
        {"1:2:3:4=m", "1:2:3:4", "m", {"1", "2", "3"}},
        {":::=", ":::", "", {"", "", ""}},
        {"a:b=x:y:z", "a:b", "x:y:z", {"a", "b", ""}},
        {" 7 :0:0= m ", " 7 :0:0", " m ", {" 7 ", "0", "0"}},
    };
    for (const Case& c : cases) {
        // Names the entry in a failure, since the three checks below share one loop.
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(EntryTime(c.entry), c.time);
        EXPECT_EQ(EntryMessage(c.entry), c.message);
        EXPECT_EQ(EntryTimeFields(c.entry), c.fields);
    }
}

TEST(AlarmEntry, ComposedEntryReadsBackWhole)
{
    // ComposeEntry joins the fields as given, without padding, so "7", "0", "0" becomes "7:0:0".
    // The two-digit form has to come from CheckTimeFields beforehand.
    const QString entry = ComposeEntry("7", "0", "0", "会议=三楼");
    EXPECT_EQ(entry, "7:0:0=会议=三楼");
    EXPECT_EQ(EntryTime(entry), "7:0:0");
    EXPECT_EQ(EntryMessage(entry), "会议=三楼");
    EXPECT_EQ(EntryTimeFields(entry), (TimeFields{"7", "0", "0"}));
}

// Every time the program writes reads back as the same second.
TEST(AlarmEntry, EverySecondOfTheDayReadsBackFromItsText)
{
    EXPECT_EQ(SecondOfDayText(0), "00:00:00");
    EXPECT_EQ(SecondOfDayText(86'399), "23:59:59");
    // ASSERT stops at the first bad second; EXPECT could report up to 86,400 failures.
    for (int second = 0; second < 86'400; ++second)
        ASSERT_EQ(ClockSecondOfDay(SecondOfDayText(second)), second) << second;
}

// Whatever follows the last slash is replaced by time.dat. Without a slash the result is the bare
// file name, and a dot in a folder's name, as in my.dir, cuts nothing off.
TEST(AlarmFilePath, IsTheExecutablesFolderPlusTimeDat)
{
    const std::pair<QString, QString> cases[] = {
        {"/opt/vellidor/bin/vellidor", "/opt/vellidor/bin/time.dat"},
        {"/vellidor", "/time.dat"},
        {"/home/u/my.dir/vellidor", "/home/u/my.dir/time.dat"},
        {"/home/u/闹钟/vellidor", "/home/u/闹钟/time.dat"},
        {"vellidor", "time.dat"},
        {"/a/b/", "/a/b/time.dat"},
    };
    for (const auto& [exe, path] : cases)
        EXPECT_EQ(AlarmFilePath(exe), path) << exe.toStdString();
}

struct FieldCheckCase
{
    const char* name;
    const char* hours;
    const char* minutes;
    const char* seconds;
    TimeFields normalised;  // when accepted
    const char* wrongField; // start of the error when refused, nullptr when accepted
    // GoogleTest finds this through the argument's type and prints it when a case fails. The
    // quotes make a leading or trailing space visible.
    friend void PrintTo(const FieldCheckCase& c, std::ostream* os)
    {
        *os << '"' << c.hours << ':' << c.minutes << ':' << c.seconds << '"';
    }
};

class CheckTimeFieldsTest : public testing::TestWithParam<FieldCheckCase>
{};

TEST_P(CheckTimeFieldsTest, AcceptsOnlyTimesThatCanFire)
{
    const FieldCheckCase& c = GetParam();
    // The cases hold UTF-8 bytes, some of them digits outside ASCII, so they are decoded
    // explicitly.
    const TimeFieldCheck check = CheckTimeFields(
        QString::fromUtf8(c.hours), QString::fromUtf8(c.minutes), QString::fromUtf8(c.seconds));
    if (c.wrongField == nullptr) {
        EXPECT_TRUE(check.ok) << check.error.toStdString();
        EXPECT_EQ(check.fields, c.normalised);
        EXPECT_TRUE(check.error.isEmpty());
    } else {
        EXPECT_FALSE(check.ok);
        EXPECT_TRUE(check.error.startsWith(QString::fromUtf8(c.wrongField)))
            << check.error.toStdString();
        // The window puts the cursor into the field the text names.
        const char* const named[] = {"小时", "分钟", "秒"};
        // The enumerators of badField must keep the order hours, minutes, seconds, as their values
        // index this array. EXPECT_STREQ compares the characters, not the pointers.
        EXPECT_STREQ(named[static_cast<int>(check.badField)], c.wrongField);
    }
}

// The error text must begin with these words, and they must match the array in the test above;
// change both together.
const char* const kHours = "小时";
const char* const kMinutes = "分钟";
const char* const kSeconds = "秒";

// One or two ASCII digits within range are accepted, and a lone digit is padded: "7" becomes "07".
// "007" is refused although its value would fit. Fields are judged from left to right, so "12",
// "x", "y" blames the minutes.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckTimeFieldsTest,
    testing::Values(
        FieldCheckCase{"LoneDigitsGetTheirZero", "7", "0", "0", {"07", "00", "00"}, nullptr},
        FieldCheckCase{"TwoDigitsEach", "07", "05", "09", {"07", "05", "09"}, nullptr},
        FieldCheckCase{"Midnight", "00", "00", "00", {"00", "00", "00"}, nullptr},
        FieldCheckCase{"LastSecondOfTheDay", "23", "59", "59", {"23", "59", "59"}, nullptr},
        FieldCheckCase{"HourTwentyFour", "24", "00", "00", {}, kHours},
        FieldCheckCase{"MinuteSixty", "12", "60", "00", {}, kMinutes},
        FieldCheckCase{"SecondSixty", "12", "00", "60", {}, kSeconds},
        FieldCheckCase{"NoHour", "", "00", "00", {}, kHours},
        FieldCheckCase{"NoMinute", "12", "", "00", {}, kMinutes},
        FieldCheckCase{"NoSecond", "12", "00", "", {}, kSeconds},
        FieldCheckCase{"SpaceBeforeTheHour", " 7", "00", "00", {}, kHours},
        FieldCheckCase{"SpaceAfterTheHour", "7 ", "00", "00", {}, kHours},
        FieldCheckCase{"ThreeDigitHour", "007", "00", "00", {}, kHours},
        FieldCheckCase{"NegativeHour", "-1", "00", "00", {}, kHours},
        FieldCheckCase{"HourWithAPlusSign", "+1", "00", "00", {}, kHours},
        FieldCheckCase{"LetterInTheHour", "1a", "00", "00", {}, kHours},
        FieldCheckCase{"FullWidthDigits", "１２", "00", "00", {}, kHours},
        FieldCheckCase{"DigitThatIsNotAscii", "٣", "00", "00", {}, kHours},
        FieldCheckCase{"FirstWrongFieldIsNamed", "12", "x", "y", {}, kMinutes},
        FieldCheckCase{"AllOutOfRange", "99", "99", "99", {}, kHours}),
    CaseName());

TEST(CheckTimeFields, EachErrorNamesItsRangeAndEndsAsChineseText)
{
    // Each call puts one field just past its limit and leaves the others at a valid "0", so only
    // that field can cause the error.
    for (const auto& [check, range] : {std::pair{CheckTimeFields("24", "0", "0"), "00 到 23"},
                                       std::pair{CheckTimeFields("0", "60", "0"), "00 到 59"},
                                       std::pair{CheckTimeFields("0", "0", "60"), "00 到 59"}}) {
        EXPECT_TRUE(check.error.contains(QString::fromUtf8(range))) << check.error.toStdString();
        EXPECT_TRUE(check.error.endsWith(u'。')) << check.error.toStdString();
    }
}

struct PrepareCase
{
    const char* name;
    QString hours, minutes, seconds, typed;
    // Doubles as the expected verdict: the test takes an empty entry to mean that the check
    // failed.
    QString entry;   // empty when refused
    QString message; // as shown back in the field
    friend void PrintTo(const PrepareCase& c, std::ostream* os)
    {
        PrintTo(c.hours + u':' + c.minutes + u':' + c.seconds + u'=' + c.typed, os);
    }
};

class PrepareEntryTest : public testing::TestWithParam<PrepareCase>
{};

TEST_P(PrepareEntryTest, GivesTheLineToStoreOrARefusal)
{
    const PrepareCase& c = GetParam();
    const EntryToStore result = PrepareEntry(c.hours, c.minutes, c.seconds, c.typed);
    // An accepted time always yields a line, because even an empty message is given a text.
    EXPECT_EQ(result.check.ok, !c.entry.isEmpty());
    EXPECT_EQ(result.entry, c.entry);
    EXPECT_EQ(result.message, c.message);
}

// The message is cut at the first line break or NUL before the default text is filled in: "\nrest"
// is cut to nothing and then stored as 无提示. A refused time leaves both entry and message empty,
// even when "x" was typed.
INSTANTIATE_TEST_SUITE_P(
    Table, PrepareEntryTest,
    testing::Values(
        PrepareCase{"MessageKept", "12", "30", "00", "午饭", "12:30:00=午饭", "午饭"},
        PrepareCase{"EmptyMessageIsWuTiShi", "7", "0", "5", "", "07:00:05=无提示", "无提示"},
        PrepareCase{"EqualsSignInTheMessage", "08", "00", "00", "a=b", "08:00:00=a=b", "a=b"},
        // A pasted second line or NUL never reaches the file.
        PrepareCase{"PastedSecondLineDropped", "08", "00", "00", "first\nsecond", "08:00:00=first",
                    "first"},
        PrepareCase{"PastedCrLfLineDropped", "08", "00", "00", "one\r\ntwo", "08:00:00=one", "one"},
        PrepareCase{"NulEndsTheMessage", "08", "00", "00", QStringLiteral("nul") + QChar(0) + "x",
                    "08:00:00=nul", "nul"},
        PrepareCase{"BreakFirstLeavesAnEmptyMessage", "08", "00", "00", "\nrest", "08:00:00=无提示",
                    "无提示"},
        // A time that can never fire is refused, whatever the message.
        PrepareCase{"HourOutOfRange", "24", "00", "00", "x", "", ""},
        PrepareCase{"NoMinute", "8", "", "0", "x", "", ""}),
    CaseName());

} // namespace
