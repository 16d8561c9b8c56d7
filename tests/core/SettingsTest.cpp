/*
 * Checks reading settings from text and writing them back. ReadSettings yields the values and a
 * problem text, which the table compares with what each input should give; WriteSettings takes an
 * earlier read together with new values, so lines it does not know survive. The last test reads
 * the written text again to close the circle.
 */
#include "SettingsText.h"

#include "CaseName.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

// Lets a failed comparison show the fields by name. It stands outside the unnamed namespace so
// that argument-dependent lookup can find it from within GoogleTest.
void PrintTo(const AlarmSettings& s, std::ostream* os)
{
    *os << "{ring " << s.ring.toStdString() << ", limit " << s.ringLimitMinutes << ", snooze "
        << s.snoozeMinutes << ", wake " << s.wakeMachine << ", when muted " << s.ringWhenMuted
        << ", volume " << s.ringVolumePercent << ", fade " << s.ringFadeIn << ", appearance "
        << (s.appearance == AlarmSettings::Appearance::System ? "system" : "light") << '}';
}

namespace {

using CaseNamePrinting::PrintTo;

using namespace Qt::StringLiterals;

struct ReadCase
{
    const char* name;
    QByteArray text;
    // Filled by position: ring, limit, snooze, wake, when muted, volume, fade, appearance. Fields
    // left out at the end keep their defaults, so a new field in the middle would shift the rows.
    AlarmSettings values;
    // True when the read must report a problem, even if some values were still taken.
    bool damaged;
};

class SettingsRead : public testing::TestWithParam<ReadCase>
{};

// What a file says, and whether it says it so that the user must be told.
TEST_P(SettingsRead, TakesWhatItCanAndNamesTheRest)
{
    const ReadCase& c = GetParam();
    const SettingsText read = ReadSettings(c.text);
    EXPECT_EQ(read.values, c.values);
    // Only the presence of a problem text is checked; its wording is printed on failure.
    EXPECT_EQ(!read.problem.isEmpty(), c.damaged) << read.problem.toStdString();
}

const AlarmSettings kDefaults;

// A bad value costs only its own key: a limit of 7 falls back to 0 and is reported, while the
// snooze of 15 beside it is taken. An unknown key is passed over without a report. Bytes that are
// not UTF-8 are reported too, yet the ring keeps them as replacement characters.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    testing::Values(
        ReadCase{"Empty", "", kDefaults, false},
        ReadCase{"Everything",
                 "ring=/home/a/叫醒.flac\nring-limit-minutes=5\nsnooze-minutes=10\n",
                 {u"/home/a/叫醒.flac"_s, 5, 10},
                 false},
        ReadCase{"ThemeSoundCrLfAndBlanks",
                 "# mine\r\n\r\n ring = theme:alarm-clock-elapsed \r\n",
                 {u"theme:alarm-clock-elapsed"_s, 0, 5},
                 false},
        ReadCase{"BuiltinByName", "ring=builtin\n", kDefaults, false},
        ReadCase{"UnknownKeysAreNoFault", "volume=7\nring-limit-minutes=30\n", {{}, 30, 5}, false},
        ReadCase{
            "ALimitNotOffered", "ring-limit-minutes=7\nsnooze-minutes=15\n", {{}, 0, 15}, true},
        ReadCase{"NotANumber", "snooze-minutes=ten\n", kDefaults, true},
        ReadCase{"ALineWithoutEquals", "snooze-minutes 10\n", kDefaults, true},
        ReadCase{"NotUtf8", "ring=\xff\xfe\n", {u"\ufffd\ufffd"_s, 0, 5}, true},
        ReadCase{"NoRing", "ring=\n", kDefaults, true},
        ReadCase{"LoudnessAndWaking",
                 "wake-machine=no\nring-when-muted=off\nring-volume-percent=40\nring-fade-in=yes\n",
                 {{}, 0, 5, false, false, 40, true},
                 false},
        ReadCase{"SwitchesAsPeopleTypeThem",
                 "wake-machine=False\nring-when-muted=0\nring-fade-in=ON\n",
                 {{}, 0, 5, false, false, 100, true},
                 false},
        ReadCase{"NotASwitch", "wake-machine=maybe\nring-fade-in=\n", kDefaults, true},
        ReadCase{"VolumeOutOfRange", "ring-volume-percent=0\n", kDefaults, true},
        ReadCase{"VolumeAboveFull", "ring-volume-percent=150\n", kDefaults, true},
        ReadCase{"FollowTheDesktop",
                 "appearance=System\n",
                 {{}, 0, 5, true, true, 100, false, AlarmSettings::Appearance::System},
                 false},
        ReadCase{"LightAsDesigned", "appearance=light\n", kDefaults, false},
        ReadCase{"NotAnAppearance", "appearance=dark\n", kDefaults, true}),
    CaseName());

TEST(SettingsWrite, KeepsWhatItDoesNotKnowAndSetsEachKeyOnce)
{
    // The doubled snooze key shows that one line is left, in the place of the first, and the
    // unknown volume line must stay where it was.
    const SettingsText read =
        ReadSettings("# mine\nvolume=7\nsnooze-minutes=10\nsnooze-minutes=15\nring=x.wav\n");
    // An empty ring stands for the built-in sound and is written as ring=builtin, replacing x.wav.
    const AlarmSettings values{QString(), 1,  30,   false,
                               true,      60, true, AlarmSettings::Appearance::System};
    const QByteArray written = WriteSettings(read, values);
    // Keys already in the text keep their places; those it lacked follow at the end, starting with
    // ring-limit-minutes.
    EXPECT_EQ(written, "# mine\nvolume=7\nsnooze-minutes=30\nring=builtin\nring-limit-minutes=1\n"
                       "wake-machine=no\nring-when-muted=yes\nring-volume-percent=60\n"
                       "ring-fade-in=yes\nappearance=system\n");
    // Holds only if each written form, such as no or system, is one the reader accepts.
    EXPECT_EQ(ReadSettings(written).values, values);
}

} // namespace
