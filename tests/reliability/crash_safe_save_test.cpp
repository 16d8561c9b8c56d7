#include "AlarmFile.h"
#include "AppError.h"
#include "QtPrinters.h"
#include "save_lists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <iostream>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A copy of the save loop in dir, opened to everyone, for a run as nobody:
// the build's own folder may lie in a home folder only its owner can enter.
// Empty when it could not be made.
QString SaveLoopForAll(const QTemporaryDir& dir)
{
    const QString program = dir.filePath(QStringLiteral("vellidor_save_loop"));
    const auto enter = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                       QFileDevice::ExeOther;
    if (!dir.isValid() || !QFile::copy(QStringLiteral(SAVE_LOOP_PATH), program) ||
        !QFile::setPermissions(dir.path(), enter))
        return {};
    return program;
}

// Starts the save loop and returns once it has begun saving; -1 with the
// reason in why when it did not. With a copy path it saves the large lists,
// as nobody when run as root: permissions bind only another user.
pid_t StartSaveLoop(const QString& program, const QString& path, const QString& copy,
                    std::string& why)
{
    int out[2];
    if (pipe(out) != 0) {
        why = "no pipe";
        return -1;
    }
    const QByteArray loop = QFile::encodeName(program);
    const QByteArray file = QFile::encodeName(path);
    const QByteArray copyFile = QFile::encodeName(copy);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (!copy.isEmpty() && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (copy.isEmpty())
            execl(loop.constData(), loop.constData(), file.constData(),
                  static_cast<char*>(nullptr));
        else
            execl(loop.constData(), loop.constData(), file.constData(), copyFile.constData(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    const ssize_t got = read(out[0], &c, 1);
    close(out[0]);
    if (got == 1)
        return pid;
    int status = 0;
    waitpid(pid, &status, 0);
    why = !WIFEXITED(status)           ? "it was killed"
          : WEXITSTATUS(status) == 126 ? "it could not become nobody"
          : WEXITSTATUS(status) == 127 ? "it could not run " + loop.toStdString()
                                       : "it ended with " + std::to_string(WEXITSTATUS(status));
    return -1;
}

// Lets the save loop run for delayUs, then kills it as a power cut would.
void KillSaveLoopAfter(useconds_t delayUs, int round, const QString& path,
                       const QString& program = QStringLiteral(SAVE_LOOP_PATH),
                       const QString& copy = {})
{
    std::string why;
    const pid_t pid = StartSaveLoop(program, path, copy, why);
    ASSERT_GT(pid, 0) << "save loop did not start: " << why;
    usleep(delayUs);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "save loop ended by itself in round " << round;
}

TEST(CrashSafeSave, KilledAtRandomMomentsLeavesOneWholeList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("time.dat"));
    const QStringList a = SaveListA();
    const QStringList b = SaveListB();
    AlarmFile(QByteArrayLiteral("UTF-8")).Save(path, a, WriteBack{});

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 8000);
    int sawA = 0;
    int sawB = 0;
    int leftBehind = 0;
    const auto others = [&] {
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeOne(QStringLiteral("time.dat"));
        return files;
    };
    for (int round = 0; round < 1000; ++round) {
        ASSERT_NO_FATAL_FAILURE(
            KillSaveLoopAfter(static_cast<useconds_t>(delayUs(random)), round, path));
        leftBehind += int(others().size());

        AlarmFile reader(QByteArrayLiteral("UTF-8"));
        QStringList loaded;
        ASSERT_NO_THROW(loaded = reader.Load(path).lines) << "round " << round;
        ASSERT_TRUE(loaded == a || loaded == b)
            << "round " << round << ": a mixed or truncated list of " << loaded.size() << " lines";
        (loaded == a ? sawA : sawB)++;
        // The load clears what a killed save left, so no sync tool copies it.
        ASSERT_EQ(others(), QStringList()) << "round " << round;
    }
    std::cout << "1000 kills: " << leftBehind << " temporary files left by a kill, "
              << "none after the next load\n";
    // Both lists must have been caught on disk, or the kills never landed mid-loop.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);

    // Leftover temporary files from killed saves must not get in the way of the
    // next start: it loads the real file and saves over it as usual.
    AlarmFile next(QByteArrayLiteral("UTF-8"));
    const LoadedList loaded = next.Load(path);
    EXPECT_TRUE(loaded.lines == a || loaded.lines == b);
    EXPECT_NO_THROW(next.Save(path, a, loaded.writeBack));
    EXPECT_EQ(next.Load(path).lines, a);
}

// A folder that takes no new file, holding a time.dat its user may write: each
// save rewrites the file in place. Killed at any moment, a save still leaves
// one whole list for the next load.
TEST(CrashSafeSave, KilledWhileRewritingInPlaceLeavesOneWholeList)
{
    QTemporaryDir listDir;
    QTemporaryDir stateDir;
    QTemporaryDir programDir;
    const QString program = SaveLoopForAll(programDir);
    ASSERT_TRUE(listDir.isValid() && stateDir.isValid() && !program.isEmpty());
    const QString path = listDir.filePath(QStringLiteral("time.dat"));
    const QString copy = stateDir.filePath(QStringLiteral("list-copy.dat"));
    const QStringList a = LargeSaveListA();
    const QStringList b = LargeSaveListB();
    AlarmFile writer(QByteArrayLiteral("UTF-8"));
    const auto timedUs = [](const auto& save) {
        const auto started = std::chrono::steady_clock::now();
        save();
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - started)
            .count();
    };
    auto saveUs = timedUs([&] { writer.Save(path, a, WriteBack{}); });
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    const auto enter = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(path, all));
    ASSERT_TRUE(QFile::setPermissions(stateDir.path(), all | enter));
    ASSERT_TRUE(QFile::setPermissions(listDir.path(), QFileDevice::ReadOwner |
                                                          QFileDevice::ReadGroup |
                                                          QFileDevice::ReadOther | enter));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(listDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
    });
    // The loop saves in place, its copy kept first, which takes longer than
    // the atomic save timed above: timed so where this user is bound by the
    // lock (root is not, and runs the loop as nobody), or the kills may all
    // land before the loop's first save is done.
    if (geteuid() != 0)
        saveUs =
            std::max(saveUs, timedUs([&] {
                         AlarmFile(QByteArrayLiteral("UTF-8"), copy).Save(path, a, WriteBack{});
                     }));

    std::mt19937 random(20261216);
    // From the loop's start up to some saves into it.
    std::uniform_int_distribution<long> delayUs(0, 6 * saveUs);
    int sawA = 0;
    int sawB = 0;
    int torn = 0;
    int damaged = 0;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(KillSaveLoopAfter(static_cast<useconds_t>(delayUs(random)), round,
                                                  path, program, copy));
        ASSERT_EQ(QDir(listDir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("time.dat")})
            << "a save made a file in the locked folder";

        // As it is on disk, and as the next start loads it.
        if (const QStringList onDisk = writer.Load(path).lines; onDisk != a && onDisk != b)
            ++torn;
        AlarmFile reader(QByteArrayLiteral("UTF-8"), copy);
        QStringList loaded;
        ASSERT_NO_THROW(loaded = reader.Load(path).lines) << "round " << round;
        if (loaded == a)
            ++sawA;
        else if (loaded == b)
            ++sawB;
        else
            ++damaged;
        // The next round starts from a whole list.
        if (loaded != a && loaded != b)
            writer.Save(path, a, WriteBack{});
    }
    std::cout << "in place: " << kRounds << " kills, " << torn << " lists torn on disk, " << damaged
              << " damaged at the next load; " << sawA << " whole A, " << sawB
              << " whole B (one save " << saveUs / 1000 << " ms)\n";
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        mountPoint_ = dir_.path().toLocal8Bit();
        if (mount("tmpfs", mountPoint_.constData(), "tmpfs", 0, "size=16k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk save is not checked";
        }
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_)
            umount2(mountPoint_.constData(), MNT_DETACH);
    }

    QTemporaryDir dir_;
    QByteArray mountPoint_;
    bool mounted_ = false;
};

TEST_F(FullDisk, FailedSaveReportsAndKeepsTheOldFile)
{
    const QString path = dir_.filePath(QStringLiteral("time.dat"));
    AlarmFile file(QByteArrayLiteral("UTF-8"));
    const QStringList small = {QStringLiteral("07:30:00=开会")};
    file.Save(path, small, WriteBack{});
    const QByteArray before = ReadAll(path);
    ASSERT_FALSE(before.isEmpty());

    QStringList huge;
    for (int i = 0; i < 2000; ++i)
        huge << QStringLiteral("08:00:00=a message long enough to fill the disk %1").arg(i);
    try {
        file.Save(path, huge, WriteBack{});
        FAIL() << "a save into a full file system reported success";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("time.dat")})
        << "a failed save left a temporary file behind";
}

} // namespace
