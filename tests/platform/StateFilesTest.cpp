/*
 * Checks how the settings, the snoozes and the alarm list are kept on disk, with real files in
 * temporary folders. A settings file gets two candidate paths, and a save goes to the second when
 * the first one's folder takes no new file. Its save is handed the result of an earlier load, so
 * the tests load before they save. A failed save throws AppError, while a load that finds
 * something unusable falls back to defaults or to no snoozes and reports it in its result or in
 * the log. Cases that could block, or that must be killed halfway, run in a child process so that
 * the test itself goes on.
 */
#include "AlarmFile.h"
#include "Settings.h"
#include "SnoozeStore.h"

#include "AppError.h"
#include "ChildProcess.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of AlarmSettings. Inside the unnamed namespace below it would not be found, and a failed
// comparison would not use it.
void PrintTo(const AlarmSettings& s, std::ostream* os)
{
    *os << "{ring " << s.ring.toStdString() << ", limit " << s.ringLimitMinutes << ", snooze "
        << s.snoozeMinutes << '}';
}

namespace {

using namespace Qt::StringLiterals;

// What a load must yield whenever there is no usable settings file.
const AlarmSettings kDefaults;

// Gives the message of the AppError that the action throws, or a null string when it throws
// nothing, so comparing with an expected message also fails if no error came. Exceptions of other
// types pass through to the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.Message();
    }
    return {};
}

// Only the list folder is made ahead. The config folder does not exist at first, so a save that
// falls back to it has to create it.
class SettingsFileTest : public testing::Test
{
protected:
    QString Beside() const { return dir.filePath(u"list/vellidor.ini"_s); }
    QString Config() const { return dir.filePath(u"config/vellidor.ini"_s); }
    // A new object at each call, so a load through it shows what reached the disk and not what an
    // earlier object remembers.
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
    // Permission bits do not stop root from creating files, so the fallback would never be taken.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    // Mode 0555 still lets the folder be listed and searched, so looking for the file works and
    // only creating one in it fails.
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
    // One known key with a value that must be refused, and one unknown key. The refusal has to
    // bring back the defaults, and the unknown line has to survive the next save.
    damaged.write("snooze-minutes=99\nfuture-key=1\n");
    damaged.close();
    SettingsFile file = File();
    const SettingsText read = file.Load();
    EXPECT_TRUE(read.problem.contains(Beside())) << read.problem.toStdString();
    EXPECT_EQ(read.values, kDefaults);
    // Saving with the result of the load that reported the problem must both repair the bad value
    // and carry the unknown line over.
    file.Save(read, {QString(), 0, 10});
    EXPECT_TRUE(File().Load().problem.isEmpty());
    damaged.open(QIODevice::ReadOnly);
    EXPECT_TRUE(damaged.readAll().contains("future-key=1\n"));
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsAnError)
{
    // A folder in the file's place makes the save fail for root too, unlike a permission bit, so
    // this test needs no skip.
    ASSERT_TRUE(QDir().mkpath(Beside())); // a folder of that name
    SettingsFile file = File();
    EXPECT_THROW(file.Save(file.Load(), kDefaults), AppError);
}

// The settings and the snoozes are the program's own state: a save of either
// that fails says so in the same words, naming the file and the system's
// reason, and leaves nothing beside it.
TEST(StateFiles, AFailedSaveReadsTheSameForTheSettingsAndTheSnoozes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(u"list/vellidor.ini"_s);
    const QString snoozes = dir.filePath(u"state/snoozes.json"_s);
    ASSERT_TRUE(QDir().mkpath(settings)); // folders where the files would be
    ASSERT_TRUE(QDir().mkpath(snoozes));
    const SnoozedAlarm alarm{
        1, QDateTime(QDate(2026, 12, 15), QTime(7, 35)), {u"n"_s, {}, {}, false}, {}};

    SettingsFile file(settings, dir.filePath(u"config/vellidor.ini"_s));
    // The load runs inside the action as well, so it must not throw on the folder: the message has
    // to be that of the save.
    EXPECT_EQ(ErrorOf([&] { file.Save(file.Load(), kDefaults); }),
              u"无法保存文件“%1”：Is a directory"_s.arg(settings));
    EXPECT_EQ(ErrorOf([&] {
                  SaveSnoozes(snoozes, {u"boot-1"_s, {alarm}});
              }),
              u"无法保存文件“%1”：Is a directory"_s.arg(snoozes));
    // Hidden entries are listed too, so a temporary file with a leading dot would also show up as
    // left behind.
    EXPECT_EQ(QDir(dir.filePath(u"list"_s))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"vellidor.ini"_s});
    EXPECT_EQ(QDir(dir.filePath(u"state"_s))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"snoozes.json"_s});
}

// Where the settings or the snoozes are kept, anything but a small regular
// file (a FIFO waits for a writer, a device never ends) is not read, and
// holds up nothing: the settings are the defaults and say so once, the
// snoozes are ignored and the log says so.
TEST(StateFiles, OnlySmallRegularFilesAreRead)
{
    struct Case
    {
        const char* name;
        // Puts the unsuitable thing at the given path and returns whether that worked.
        std::function<bool(const QString&)> make;
        QString settingsReason;
        QString snoozesReason;
    };
    const Case cases[] = {
        {"FIFO",
         [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         u"Not a regular file"_s, u"Not a regular file"_s},
        {"folder", [](const QString& p) { return QDir().mkpath(p); }, u"Is a directory"_s,
         u"Is a directory"_s},
        {"larger than either may be",
         [](const QString& p) {
             QFile f(p);
             // Begins with a well-formed setting, so the size is what counts against it. At 1024 *
             // 1024 + 1 = 1048577 bytes it is one byte over the 1 MiB limit of the snoozes and far
             // over the 64 KiB of the settings.
             return f.open(QIODevice::WriteOnly) && f.write("snooze-minutes=10\n") > 0 &&
                    f.resize(1024 * 1024 + 1);
         },
         u"File is larger than 64 KiB"_s, u"File is larger than 1 MiB"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString settings = dir.filePath(u"vellidor.ini"_s);
        const QString snoozes = dir.filePath(u"snoozes.json"_s);
        ASSERT_TRUE(c.make(settings));
        ASSERT_TRUE(c.make(snoozes));
        // Opening a FIFO for reading can block until a writer comes. In a child, such a wait shows
        // as an unfinished run instead of hanging the whole test program.
        const ChildResult result = RunInChild([&]() -> QString {
            const SettingsText read = SettingsFile(settings, dir.filePath(u"none.ini"_s)).Load();
            // Three lines come back: the problem, whether the values are the defaults, and the
            // number of snoozes, for example "...\ndefaults\n0".
            return read.problem + u'\n' + (read.values == kDefaults ? u"defaults"_s : u"read"_s) +
                   u'\n' + QString::number(LoadSnoozes(snoozes).snoozes.size());
        });
        ASSERT_TRUE(result.finished) << "the start waited";
        EXPECT_EQ(result.error, u"无法读取设置文件 %1（%2），已改用默认设置。\ndefaults\n0"_s.arg(
                                    settings, c.settingsReason));
        // The whole log is compared, so the settings' problem must not be logged here as well.
        EXPECT_EQ(result.log, u"vellidor: the snoozes kept in %1 are ignored: %2\n"_s.arg(
                                  snoozes, c.snoozesReason));
    }
}

// A save of the settings or the snoozes killed before its rename leaves its
// temporary file behind: the next load clears it.
TEST(StateFiles, ALoadClearsWhatASaveKilledBeforeItsRenameLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(u"list/vellidor.ini"_s);
    const QString snoozes = dir.filePath(u"state/snoozes.json"_s);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"list"_s)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"state"_s)));
    const auto entries = [&](const QString& folder) {
        return QDir(dir.filePath(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Killed by the file size limit's signal as it writes.
    const auto killedSaving = [](const std::function<void()>& save) {
        return RunInChild(
                   [] {
                       // No file may grow past 8 bytes, which both saves exceed. Going beyond the
                       // limit raises SIGXFSZ.
                       const rlimit small{8, 8};
                       // With the signal ignored, the write would merely fail with an error and
                       // the save could tidy up after itself. The default action ends the process
                       // on the spot.
                       std::signal(SIGXFSZ, SIG_DFL);
                       return setrlimit(RLIMIT_FSIZE, &small) == 0 ? 0 : 2;
                   },
                   [&] {
                       save();
                       return QString();
                   })
                   .exitCode == -SIGXFSZ;
    };
    const SnoozedAlarm alarm{
        1, QDateTime(QDate(2026, 12, 15), QTime(7, 35)), {u"n"_s, {}, {}, false}, {}};
    ASSERT_TRUE(killedSaving([&] {
        SettingsFile file(settings, dir.filePath(u"config/vellidor.ini"_s));
        file.Save(file.Load(), {u"theme:bell"_s, 10, 15});
    }));
    ASSERT_TRUE(killedSaving([&] { SaveSnoozes(snoozes, {u"boot-1"_s, {alarm}}); }));
    // Proves that each killed save did leave a file. Without this the checks for empty folders
    // below could pass with nothing to clear.
    ASSERT_EQ(entries(u"list"_s).size(), 1);
    ASSERT_EQ(entries(u"state"_s).size(), 1);

    // The results are dropped on purpose: only the clearing that a load does on the way matters
    // here.
    SettingsFile(settings, dir.filePath(u"config/vellidor.ini"_s)).Load();
    LoadSnoozes(snoozes);
    EXPECT_EQ(entries(u"list"_s), QStringList());
    EXPECT_EQ(entries(u"state"_s), QStringList());
}

// The alarms' messages are the user's alone: the list, the settings and the
// snoozes are made so (0600), whatever the umask would let others have, and a
// file already there keeps its mode through a save.
TEST(StateFiles, NewFilesAreTheUsersAloneAndOldOnesKeepTheirMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SnoozedAlarm alarm{
        1, QDateTime(QDate(2026, 12, 15), QTime(7, 35)), {u"n"_s, {}, {}, false}, {}};
    struct Case
    {
        const char* name;
        QString path;
        std::function<void(const QString&)> save;
    };
    const Case cases[] = {
        {"list", dir.filePath(u"time.dat"_s),
         [](const QString& p) {
             AlarmFile(QByteArrayLiteral("UTF-8")).Save(p, {u"07:30:00=开会"_s}, WriteBack{});
         }},
        {"settings", dir.filePath(u"vellidor.ini"_s),
         [&](const QString& p) {
             SettingsFile file(p, dir.filePath(u"config.ini"_s));
             file.Save(file.Load(), {u"theme:bell"_s, 10, 15});
         }},
        {"snoozes", dir.filePath(u"state/snoozes.json"_s),
         [&](const QString& p) {
             // The state folder does not exist yet, so the first save has to make it.
             SaveSnoozes(p, {u"boot-1"_s, {alarm}});
         }},
    };
    const auto mode = [](const QString& path) {
        struct stat info = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Drops the file type and keeps the permission and special bits: 0100640 becomes 0640.
        return info.st_mode & 07777;
    };
    // Under this umask a file created with the usual 0666 would end up as 0644, so finding 0600
    // shows that the mode was chosen by the save. The umask belongs to the whole process, hence
    // the old one is put back afterwards.
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.save(c.path);
        EXPECT_EQ(mode(c.path), 0600u) << "made";
        // 0640 differs both from the 0600 of a new file and from the umask's 0644, so it can only
        // be there afterwards if the save kept it.
        ASSERT_EQ(::chmod(QFile::encodeName(c.path).constData(), 0640), 0);
        c.save(c.path);
        EXPECT_EQ(mode(c.path), 0640u) << "saved again";
    }
    ::umask(umaskBefore);
}

// A link put where the snoozes are kept is neither read nor written
// through: what it leads to stays as it was, and the snoozes get a file of
// their own in a folder of the user's alone.
TEST(SnoozeStore, ALinkWhereTheSnoozesAreKeptIsNeverFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath(u"state"_s);
    const QString path = state + u"/snoozes.json"_s;
    const QString precious = dir.filePath(u"precious.txt"_s);
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0755), 0); // as an older copy left it
    const SnoozedAlarm alarm{
        1, QDateTime(QDate(2026, 12, 15), QTime(7, 35)), {u"n"_s, {}, {}, false}, {}};
    // Snoozes of its own, which a load through the link would take.
    const QByteArray text = WriteSnoozes({u"boot-0"_s, {alarm, alarm}});
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    ASSERT_TRUE(QFile::link(precious, path));

    EXPECT_TRUE(LoadSnoozes(path).snoozes.isEmpty());
    // One snooze, where the link's target holds two: the count read back tells which file was
    // used.
    SaveSnoozes(path, {u"boot-1"_s, {alarm}});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(LoadSnoozes(path).snoozes.size(), 1);
    // Qt's permission flags are hexadecimal digits, not octal: 0x0070 is the group and 0x0007 the
    // others. The folder began as 0755, so the save must have taken their access away.
    EXPECT_EQ(QFileInfo(state).permissions() & 0x0077, 0);

    // QFile::link does not replace an existing file, so the path is freed first. Saving no snoozes
    // removes the file, and here that must take away the link and leave its target.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(precious, path));
    SaveSnoozes(path, {u"boot-1"_s, {}});
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(precious));
}

TEST(SnoozeStore, KeepsWhatWaitsAndRemovesTheFileWhenNothingDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"state/snoozes.json"_s);
    EXPECT_TRUE(LoadSnoozes(path).snoozes.isEmpty()) << "none yet";

    // The number needs more than 32 bits, the time has milliseconds, and the texts hold a tab, an
    // equals sign, a newline and non-ASCII characters, so a loss of any of these breaks the
    // comparison below.
    const SnoozedAlarm alarm{
        123'456'789'012,
        QDateTime(QDate(2026, 12, 15), QTime(7, 35, 0, 250)),
        {u"MyNotification07:30:00"_s, u"信息提示"_s, u"通知内容开会\t=\n"_s, true},
        u"07:30:00=开会\t="_s};
    SnoozedAlarm countdown = alarm;
    // A null entry must come back as null. An empty but non-null string would fail the isNull
    // check.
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
    // Wrong in three ways: a due time that is text, an element that is no object, and text after
    // the end of the JSON. The load must yield nothing and not throw.
    garbage.write("{\"snoozes\": [{\"dueMs\": \"x\"}, 7]} trailing");
    garbage.close();
    EXPECT_TRUE(LoadSnoozes(path).snoozes.isEmpty());
}

} // namespace
