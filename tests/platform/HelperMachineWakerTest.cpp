/*
 * Drives HelperMachineWaker first against the real helper, then against shell scripts that fail on
 * their first start and answer from the second on. The real one is judged from outside, by its
 * timer and by the bytes it has read; the scripts are judged by a count of their starts and by the
 * ProblemChanged signal. A helper answers in its own time, so the checks on a running one wait for
 * the expected state before they count anything. The last test starts no process and only asks
 * which path is chosen.
 */
#include "HelperMachineWaker.h"

#include "AlarmTimerInfo.h"
#include "CaseName.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using CaseNamePrinting::PrintTo;

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so the full time
// is spent only when something fails.
constexpr int kPatienceMs = 5000;
// Also the file name of the scripts below, so the same search among the child processes finds
// either kind of helper.
const QString kHelperName = QStringLiteral("vellidor-wake");

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// What the helper has read of its pipe.
qint64 BytesRead(pid_t pid)
{
    // rchar counts the bytes of every read call, whatever the descriptor, so only the growth
    // between two readings tells what came through the pipe.
    return ProcValue(ProcLines(QStringLiteral("/proc/%1/io").arg(pid)), u"rchar").toLongLong();
}

// Whether the helper's timer shows the moment asked for (nothing armed for
// nullopt).
bool Shows(pid_t pid, std::optional<qint64> utcSeconds)
{
    const std::optional<AlarmTimerInfo> timer = TimerOf(pid);
    // A missing timer fails even for nullopt: disarmed means that the timer is there and not
    // running.
    if (!timer || timer->clockId != kRealtimeAlarmClock)
        return false;
    if (!utcSeconds)
        return timer->Disarmed();
    // The timer holds the time left, not the moment. If 600 s were asked for 2.3 s ago, 597.7 s
    // remain, 597 in whole seconds, while left is 598 because Now() drops the fraction; hence the
    // one second of slack downwards.
    const qint64 left = *utcSeconds - Now();
    return timer->valueSeconds >= left - 1 && timer->valueSeconds <= left;
}

bool TimerShows(pid_t pid, std::optional<qint64> utcSeconds)
{
    // The command crosses a pipe to another process, so its effect is polled for; the waiting also
    // runs the event loop, which the waker's signals may need.
    return QTest::qWaitFor([&] { return Shows(pid, utcSeconds); }, kPatienceMs);
}

TEST(HelperMachineWaker, StartsTheHelperAtTheFirstWakeAndTellsItEachNewMomentOnce)
{
    // Held by pointer so that the test can destroy it midway and then look for the process.
    auto waker = std::make_unique<HelperMachineWaker>(QStringLiteral(VELLIDOR_WAKE_HELPER));
    QSignalSpy problems(waker.get(), &MachineWaker::ProblemChanged);
    waker->Disarm();
    EXPECT_TRUE(ChildrenNamed(kHelperName).isEmpty()) << "started before a wake was asked for";

    const qint64 first = Now() + 3600;
    waker->WakeAt(first);
    pid_t pid = -1;
    // The first two conditions end the wait early where the timer can never be seen, so that the
    // test is skipped below instead of failing after the full time. Until a child exists pid stays
    // -1.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pid = ChildrenNamed(kHelperName).value(0, -1);
            return !waker->Problem().isEmpty() || (pid > 0 && !FilesShown(pid)) ||
                   (pid > 0 && Shows(pid, first));
        },
        kPatienceMs));
    // Asked before pid is used, since with a problem there may be no helper and pid may still be
    // -1.
    if (!waker->Problem().isEmpty())
        GTEST_SKIP() << "the helper cannot have the alarm timer here: "
                     << waker->Problem().toStdString();
    if (!FilesShown(pid))
        GTEST_SKIP() << "the helper's timer is not shown to this user (a file capability)";
    // Besides the commands, what the loader read at its start.
    const qint64 told = BytesRead(pid);

    // The same moment again is not written; a new one is.
    waker->WakeAt(first);
    const qint64 second = Now() + 600;
    waker->WakeAt(second);
    // Once the timer shows the new moment the command has been read, so the byte count below is
    // settled.
    ASSERT_TRUE(TimerShows(pid, second));
    // With a ten-digit moment such as 1700000600 the command takes 4 + 10 + 1 = 15 bytes. Had the
    // repeated first moment been written too, the growth would be 30.
    EXPECT_EQ(BytesRead(pid), told + QByteArray("arm " + QByteArray::number(second) + '\n').size());

    waker->Disarm();
    ASSERT_TRUE(TimerShows(pid, std::nullopt));
    waker->Disarm();
    waker->WakeAt(first);
    ASSERT_TRUE(TimerShows(pid, first));
    // With ten-digit moments the growth is now 15 + 7 + 15 = 37 bytes; a second "disarm" would
    // make it 44. The first moment is written again although it was told before, because a disarm
    // came in between.
    EXPECT_EQ(BytesRead(pid), told + QByteArray("arm " + QByteArray::number(second) + '\n').size() +
                                  QByteArray("disarm\n").size() +
                                  QByteArray("arm " + QByteArray::number(first) + '\n').size())
        << "disarmed once";
    EXPECT_EQ(ChildrenNamed(kHelperName), QList<pid_t>{pid}) << "one helper throughout";
    EXPECT_EQ(waker->Problem(), QString());
    EXPECT_EQ(problems.size(), 0);

    // Gone with the program, and its timer with it.
    waker.reset();
    // The entry in /proc stays while a process runs or is ended but not yet reaped, so the
    // destructor must have done both by the time it returns.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

// A folder of helpers of the test's own, and the file each start is noted in.
class FakeHelperTest : public ::testing::Test
{
protected:
    QString Path() const { return folder_.filePath(kHelperName); }

    // A helper that notes its start, then runs body; from its second start on
    // it answers as the real one does.
    void WriteHelper(const QString& body)
    {
        // The script adds a line to starts at each run. The first run finds no served file,
        // creates it and goes on to body; later runs find it and answer "arm 1700000060" with
        // "armed 1700000060" until their input closes.
        const QString starts = folder_.filePath(QStringLiteral("starts"));
        const QString served = folder_.filePath(QStringLiteral("served"));
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Started with no environment, so no PATH: shell built-ins only.
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "echo start >>'%1'\n"
                                  "if [ -e '%2' ]; then\n"
                                  "  echo ready\n"
                                  "  while read -r line; do echo \"armed ${line#arm }\"; done\n"
                                  "  exit 0\n"
                                  "fi\n"
                                  ": >'%2'\n")
                       .arg(starts, served)
                       .toUtf8() +
                   body.toUtf8() + '\n');
        // Flushes the script and gives up write access; Linux refuses to execute a file that is
        // still open for writing.
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }

    qsizetype Starts() const
    {
        // Counts runs that have already ended as well, which a look at the child processes would
        // miss.
        return ProcLines(folder_.filePath(QStringLiteral("starts"))).size();
    }

    // Until the helper started last is gone and the program has heard so.
    void WaitForItsEnd()
    {
        ASSERT_TRUE(
            QTest::qWaitFor([] { return ChildrenNamed(kHelperName).isEmpty(); }, kPatienceMs));
        // The process can be gone before the notice of its end has been handled; handling it here
        // keeps a late restart or signal from slipping past the checks that follow.
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder_;
};

// One way for a helper to fail: body is what the script does on its first run, and Problem() must
// contain every part in problemSays.
struct EndCase
{
    std::string name;
    QString body;
    QStringList problemSays;
};

class HelperEndsTest : public FakeHelperTest, public ::testing::WithParamInterface<EndCase>
{};

TEST_P(HelperEndsTest, TheProblemIsSaidOnceAndTheHelperTriedAgainOnlyForANewMoment)
{
    WriteHelper(GetParam().body);
    HelperMachineWaker waker(Path());
    QSignalSpy problems(&waker, &MachineWaker::ProblemChanged);
    const qint64 moment = Now() + 3600;
    waker.WakeAt(moment);
    // The first signal reports the failure. The second, further down, must come with an empty
    // problem, since the script answers properly on its second run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 1; }, kPatienceMs));
    for (const QString& part : GetParam().problemSays)
        EXPECT_TRUE(waker.Problem().contains(part))
            << waker.Problem().toStdString() << " lacks " << part.toStdString();
    EXPECT_EQ(problems[0][0].toString(), waker.Problem());
    WaitForItsEnd();
    EXPECT_EQ(Starts(), 1) << "started again on its own";

    // The same plan again does not start it again.
    waker.WakeAt(moment);
    EXPECT_TRUE(ChildrenNamed(kHelperName).isEmpty());
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(problems.size(), 1);

    // Another moment tries again, and the problem goes once it is answered.
    waker.WakeAt(moment + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 2; }, kPatienceMs));
    EXPECT_EQ(waker.Problem(), QString());
    EXPECT_EQ(Starts(), 2);
}

// The first two cases give up before saying "ready". The last two read one line first, so they end
// after a command has reached them, once by exit code and once by a signal.
INSTANTIATE_TEST_SUITE_P(
    Ends, HelperEndsTest,
    ::testing::Values(
        EndCase{"NoPermission",
                QStringLiteral("echo 'unavailable EPERM timerfd_create: Operation not permitted'\n"
                               "exit 1"),
                {QStringLiteral("没有唤醒电脑的权限"), QStringLiteral("CAP_WAKE_ALARM"),
                 QStringLiteral("安装软件包时会设置它")}},
        EndCase{"NoAlarmTimer",
                QStringLiteral("echo 'unavailable EINVAL timerfd_create: Invalid argument'\n"
                               "exit 1"),
                {QStringLiteral("没有能唤醒它的闹钟定时器"), QStringLiteral("Invalid argument")}},
        EndCase{"EndsAfterReady",
                QStringLiteral("echo ready\nread -r line\nexit 3"),
                {QStringLiteral("助手程序意外结束"), QStringLiteral("退出码 3")}},
        EndCase{"Crashes",
                QStringLiteral("echo ready\nread -r line\nkill -SEGV $$"),
                {QStringLiteral("助手程序意外结束（崩溃）")}}),
    CaseName());

TEST_F(FakeHelperTest, TurnedOffAndOnItTriesAgainForTheSameMoment)
{
    WriteHelper(QStringLiteral("echo 'unavailable EPERM timerfd_create: Operation not permitted'\n"
                               "exit 1"));
    HelperMachineWaker waker(Path());
    QSignalSpy problems(&waker, &MachineWaker::ProblemChanged);
    const qint64 moment = Now() + 3600;
    waker.WakeAt(moment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 1; }, kPatienceMs));
    // With the first helper gone, the second start counted below can only come from the new
    // request.
    WaitForItsEnd();
    // This call is the only difference from the test above, where repeating the same moment
    // started nothing.
    waker.Disarm();
    waker.WakeAt(moment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 2; }, kPatienceMs));
    EXPECT_EQ(Starts(), 2);
}

TEST_F(FakeHelperTest, AHelperThatIsNotThereOrCannotRunIsSaidOnce)
{
    struct Case
    {
        const char* name;
        QString path;
        QString problemSays;
    };
    // Creates an empty file without the execute bit; the temporary QFile closes it at once.
    ASSERT_TRUE(QFile(Path()).open(QIODevice::WriteOnly)) << "not executable";
    const Case cases[] = {
        {"missing", folder_.filePath(QStringLiteral("libexec/vellidor/vellidor-wake")),
         folder_.filePath(QStringLiteral("libexec/vellidor/vellidor-wake"))},
        {"not executable", Path(), Path()},
        {"a folder", folder_.path(), folder_.path()},
        {"no path", QString(), kHelperName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperMachineWaker waker(c.path);
        QSignalSpy problems(&waker, &MachineWaker::ProblemChanged);
        EXPECT_EQ(waker.Problem(), QString()) << "known before it was tried";
        waker.WakeAt(Now() + 3600);
        // Checked without running the event loop, so the problem has to be reported from within
        // WakeAt itself.
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(waker.Problem().startsWith(u"找不到唤醒助手程序"))
            << waker.Problem().toStdString();
        EXPECT_TRUE(waker.Problem().contains(c.problemSays)) << waker.Problem().toStdString();
        // Neither a new moment that fails in the same way nor turning the wake off may signal
        // again.
        waker.WakeAt(Now() + 7200);
        waker.Disarm();
        EXPECT_EQ(problems.size(), 1);
    }
}

// Where the program looks for its helper, over the layouts it may sit in.
TEST(HelperMachineWaker, TheInstalledHelperComesBeforeOneBesideTheProgram)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin/vellidor"));
    // The macro is a path relative to bin and the results are compared as text, so any ".." has to
    // be resolved first.
    const QString installed =
        QDir::cleanPath(root.filePath(QStringLiteral("bin/" VELLIDOR_WAKE_HELPER_FROM_BIN)));
    const QString beside = root.filePath(QStringLiteral("bin/vellidor-wake"));
    // Makes an empty file without the execute bit, so being there is enough for a helper to be
    // chosen. The program's own path is never created.
    const auto put = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly);
    };
    EXPECT_EQ(HelperMachineWaker::HelperFor(program), installed) << "neither: said as installed";
    put(beside);
    EXPECT_EQ(HelperMachineWaker::HelperFor(program), beside);
    put(installed);
    EXPECT_EQ(HelperMachineWaker::HelperFor(program), installed);
    EXPECT_EQ(HelperMachineWaker::HelperFor(QString()), QString());
}

} // namespace
