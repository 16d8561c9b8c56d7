#include "AlarmFile.h"
#include "AppError.h"
#include "QtPrinters.h"
#include "save_lists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Starts the save loop and returns once it has begun saving.
pid_t StartSaveLoop(const QString& path)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const QByteArray file = path.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(SAVE_LOOP_PATH, SAVE_LOOP_PATH, file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    const ssize_t got = read(out[0], &c, 1);
    close(out[0]);
    return got == 1 ? pid : -1;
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
    for (int round = 0; round < 1000; ++round) {
        const pid_t pid = StartSaveLoop(path);
        ASSERT_GT(pid, 0) << "save loop did not start";
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "save loop ended by itself in round " << round;

        AlarmFile reader(QByteArrayLiteral("UTF-8"));
        QStringList loaded;
        ASSERT_NO_THROW(loaded = reader.Load(path).lines) << "round " << round;
        ASSERT_TRUE(loaded == a || loaded == b)
            << "round " << round << ": a mixed or truncated list of " << loaded.size() << " lines";
        (loaded == a ? sawA : sawB)++;
    }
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
