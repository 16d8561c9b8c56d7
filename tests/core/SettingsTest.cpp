#include "Settings.h"

#include "AppError.h"
#include "CaseName.h"
#include "QtPrinters.h"
#include "SnoozeStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

void PrintTo(const AlarmSettings& s, std::ostream* os)
{
    *os << "{ring " << s.ring.toStdString() << ", limit " << s.ringLimitMinutes << ", snooze "
        << s.snoozeMinutes << '}';
}

namespace {

using namespace Qt::StringLiterals;

struct ReadCase
{
    const char* name;
    QByteArray text;
    AlarmSettings values;
    bool damaged;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsRead : public testing::TestWithParam<ReadCase>
{};

// What a file says, and whether it says it so that the user must be told.
TEST_P(SettingsRead, TakesWhatItCanAndNamesTheRest)
{
    const ReadCase& c = GetParam();
    const SettingsText read = ReadSettings(c.text);
    EXPECT_EQ(read.values, c.values);
    EXPECT_EQ(!read.problem.isEmpty(), c.damaged) << read.problem.toStdString();
}

const AlarmSettings kDefaults;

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
        ReadCase{"NoRing", "ring=\n", kDefaults, true}),
    CaseName());

TEST(SettingsWrite, KeepsWhatItDoesNotKnowAndSetsEachKeyOnce)
{
    const SettingsText read =
        ReadSettings("# mine\nvolume=7\nsnooze-minutes=10\nsnooze-minutes=15\nring=x.wav\n");
    const QByteArray written = WriteSettings(read, {QString(), 1, 30});
    EXPECT_EQ(written, "# mine\nvolume=7\nsnooze-minutes=30\nring=builtin\nring-limit-minutes=1\n");
    EXPECT_EQ(ReadSettings(written).values, (AlarmSettings{QString(), 1, 30}));
}

class SettingsFileTest : public testing::Test
{
protected:
    QString Beside() const { return dir.filePath(u"list/vellidor.ini"_s); }
    QString Config() const { return dir.filePath(u"config/vellidor.ini"_s); }
    SettingsFile File() const { return SettingsFile(Beside(), Config()); }
    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath(u"list"_s)); }

    QTemporaryDir dir;
};

TEST_F(SettingsFileTest, LiveBesideTheListAndLoadAsSaved)
{
    SettingsFile file = File();
    EXPECT_EQ(file.Load().values, kDefaults) << "none yet";
    file.Save(file.Load(), {u"theme:bell"_s, 10, 15});
    EXPECT_TRUE(QFile::exists(Beside()));
    EXPECT_FALSE(QFile::exists(Config()));
    EXPECT_EQ(File().Load().values, (AlarmSettings{u"theme:bell"_s, 10, 15}));
}

TEST_F(SettingsFileTest, AFolderThatTakesNoNewFileSendsThemToTheConfigFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(u"list"_s)).constData(), 0555), 0);
    SettingsFile file = File();
    file.Save(file.Load(), {QString(), 5, 5});
    EXPECT_TRUE(QFile::exists(Config()));
    EXPECT_EQ(File().Load().values, (AlarmSettings{QString(), 5, 5}));
    ::chmod(QFile::encodeName(dir.filePath(u"list"_s)).constData(), 0755);
}

TEST_F(SettingsFileTest, ADamagedFileIsNamedAndKeptWhatItDoesNotKnow)
{
    QFile damaged(Beside());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("snooze-minutes=99\nfuture-key=1\n");
    damaged.close();
    SettingsFile file = File();
    const SettingsText read = file.Load();
    EXPECT_TRUE(read.problem.contains(Beside())) << read.problem.toStdString();
    EXPECT_EQ(read.values, kDefaults);
    file.Save(read, {QString(), 0, 10});
    EXPECT_TRUE(File().Load().problem.isEmpty());
    damaged.open(QIODevice::ReadOnly);
    EXPECT_TRUE(damaged.readAll().contains("future-key=1\n"));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsAnError)
{
    ASSERT_TRUE(QDir().mkpath(Beside())); // a folder of that name
    SettingsFile file = File();
    EXPECT_THROW(file.Save(file.Load(), kDefaults), AppError);
}

} // namespace

namespace {

TEST(SnoozeStore, KeepsWhatWaitsAndRemovesTheFileWhenNothingDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"state/snoozes.json"_s);
    EXPECT_TRUE(LoadSnoozes(path).snoozes.isEmpty()) << "none yet";

    const SnoozedAlarm alarm{
        123'456'789'012,
        QDateTime(QDate(2026, 12, 15), QTime(7, 35, 0, 250)),
        {u"MyNotification07:30:00"_s, u"信息提示"_s, u"通知内容开会\t=\n"_s, true},
        u"07:30:00=开会\t="_s};
    SnoozedAlarm countdown = alarm;
    countdown.entry = QString();
    SaveSnoozes(path, {u"boot-1"_s, {alarm, countdown}});
    const KeptSnoozes kept = LoadSnoozes(path);
    EXPECT_EQ(kept.bootId, u"boot-1");
    ASSERT_EQ(kept.snoozes.size(), 2);
    EXPECT_EQ(kept.snoozes[0], alarm);
    EXPECT_TRUE(kept.snoozes[1].entry.isNull()) << "the countdown's has no entry";

    SaveSnoozes(path, {u"boot-1"_s, {}});
    EXPECT_FALSE(QFile::exists(path));

    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{\"snoozes\": [{\"dueMs\": \"x\"}, 7]} trailing");
    garbage.close();
    EXPECT_TRUE(LoadSnoozes(path).snoozes.isEmpty());
}

} // namespace
