/*
 * Runs the real helper as a child process, writes commands to its input and compares its one-line
 * answers with what the system shows of its timer, capabilities and open files. The fixture reads
 * the helper's first line before a test begins, so each later answer belongs to the command just
 * asked. Every command must therefore have its answer read before the next is sent. The last case
 * needs no fixture: it starts the helper without the capability and expects it to end by itself.
 */
#include "AlarmTimerInfo.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The limit of a single wait, in milliseconds. Answer may wait several times for one line, and
// each wait starts the count again.
constexpr int kAnswerMs = 5000;
// CAP_WAKE_ALARM alone, as /proc/<pid>/status shows a capability set.
const QString kWakeAlarmOnly = QStringLiteral("0000000800000000");

// Whole seconds only, which is why the timer is checked against a range and not one value.
qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The real helper over its pipes, as the program drives it. Where it cannot
// have the alarm timer (no capability, a kernel without one) the case is
// skipped, saying why.
class WakeHelperTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion here keeps the test's body from running, but TearDown still
    // runs, even for a helper that never started.
    void SetUp() override
    {
        helper_.setProgram(QStringLiteral(VELLIDOR_WAKE_HELPER));
        helper_.start();
        ASSERT_TRUE(helper_.waitForStarted(kAnswerMs)) << helper_.errorString().toStdString();
        const QString first = Answer();
        if (first.startsWith(u"unavailable "))
            GTEST_SKIP() << "the helper cannot have the alarm timer here: " << first.toStdString();
        ASSERT_EQ(first, u"ready");
        if (!FilesShown(pid_t(helper_.processId())))
            GTEST_SKIP() << "the helper's timer is not shown to this user (a file capability)";
    }

    // The end of its input is what makes the helper leave. It is waited for here because a
    // QProcess destroyed while its program runs kills it.
    void TearDown() override
    {
        helper_.closeWriteChannel();
        helper_.waitForFinished(kAnswerMs);
    }

    QString Answer()
    {
        // Bytes may arrive before their newline does, so this waits until a whole line is there.
        // On a timeout the text returned matches no expected answer, and the failed comparison
        // shows it.
        while (!helper_.canReadLine()) {
            if (!helper_.waitForReadyRead(kAnswerMs))
                return QStringLiteral("<no answer>");
        }
        return QString::fromUtf8(helper_.readLine()).chopped(1);
    }

    QString Ask(const QByteArray& line)
    {
        // The write only fills QProcess's buffer; the bytes go out during the wait in Answer. A
        // line larger than the pipe can thus be sent while the helper reads.
        helper_.write(line);
        return Answer();
    }

    AlarmTimerInfo Timer() const
    {
        const std::optional<AlarmTimerInfo> timer = TimerOf(pid_t(helper_.processId()));
        // An ASSERT cannot stand in a function that returns a value, so a missing timer is noted
        // as a failure and an empty one returned.
        EXPECT_TRUE(timer) << "no timerfd in the helper: "
                           << OpenFiles(pid_t(helper_.processId())).join(u", ").toStdString();
        return timer.value_or(AlarmTimerInfo{});
    }

    // The timer runs out at the second asked for: what is left of it, read
    // between two looks at the clock, lies between them.
    void ExpectArmedAt(qint64 utcSeconds)
    {
        // Asked for second 1000 and looked at between 400 and 401, the timer may show 598 to 600
        // seconds left. The one second more at the lower end leaves room for a remainder cut to
        // whole seconds.
        const qint64 before = Now();
        const AlarmTimerInfo timer = Timer();
        const qint64 after = Now();
        EXPECT_EQ(timer.clockId, kRealtimeAlarmClock);
        EXPECT_EQ(timer.settimeFlags, u"01") << "armed for a moment on the clock, not a span";
        EXPECT_GE(timer.valueSeconds, utcSeconds - after - 1);
        EXPECT_LE(timer.valueSeconds, utcSeconds - before);
    }

    QProcess helper_;
};

TEST_F(WakeHelperTest, ArmsReArmsAndDisarmsTheAlarmTimer)
{
    const qint64 hour = Now() + 3600;
    EXPECT_EQ(Ask("arm " + QByteArray::number(hour) + '\n'), u"armed " + QString::number(hour));
    ExpectArmedAt(hour);

    // Earlier than the timer already set, so the second command must replace the first and not
    // wait behind it.
    const qint64 earlier = Now() + 600;
    EXPECT_EQ(Ask("arm " + QByteArray::number(earlier) + '\n'),
              u"armed " + QString::number(earlier));
    ExpectArmedAt(earlier);

    EXPECT_EQ(Ask("disarm\n"), u"disarmed");
    EXPECT_TRUE(Timer().Disarmed()) << Timer().valueSeconds;
    EXPECT_EQ(Ask("disarm\n"), u"disarmed") << "disarmed twice";

    // A moment passed rings at once and leaves nothing armed.
    EXPECT_EQ(Ask("arm 1\n"), u"armed 1");
    EXPECT_TRUE(Timer().Disarmed());
}

TEST_F(WakeHelperTest, RefusesAnythingButACommandAndGoesOn)
{
    const qint64 hour = Now() + 3600;
    // Armed an hour ahead first, so that a bad line wrongly taken shows: the lines with a plus, a
    // carriage return or a trailing space name a time 60 seconds away, and two others begin with
    // disarm.
    ASSERT_EQ(Ask("arm " + QByteArray::number(hour) + '\n'), u"armed " + QString::number(hour));
    const QByteArray bad[] = {
        "garbage\n",
        "arm 0\n",
        "arm 253402300800\n",
        "arm -5\n",
        "arm +" + QByteArray::number(Now() + 60) + '\n',
        "arm " + QByteArray::number(Now() + 60) + "\r\n",
        "arm " + QByteArray::number(Now() + 60) + " \n",
        "disarm now\n",
        "\n",
        // A line longer than a pipe's buffer, its command at the front.
        "disarm" + QByteArray(100'000, ' ') + '\n',
    };
    for (const QByteArray& line : bad) {
        EXPECT_TRUE(Ask(line).startsWith(u"refused ")) << line.left(40).toStdString();
        ExpectArmedAt(hour);
    }
    // Also shows that the over-long line, last in the list, got one refusal: a second one would be
    // read here in place of this answer.
    EXPECT_EQ(Ask("disarm\n"), u"disarmed");
}

TEST_F(WakeHelperTest, KeepsTheWakeCapabilityAloneAndNothingItWasLeftOpen)
{
    // Left open across exec by a careless parent.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // The fixture's helper started before the descriptor was opened and cannot have inherited it,
    // so a second one is started. Closing it here afterwards leaves the child's copy alone.
    QProcess second;
    second.setProgram(QStringLiteral(VELLIDOR_WAKE_HELPER));
    second.start();
    ASSERT_TRUE(second.waitForStarted(kAnswerMs));
    ::close(leaked);
    ASSERT_TRUE(second.waitForReadyRead(kAnswerMs));
    EXPECT_EQ(second.readLine(), "ready\n");

    const pid_t pid = pid_t(second.processId());
    const QStringList status = ProcLines(QStringLiteral("/proc/%1/status").arg(pid));
    // The capability has number 35, and bit 35 alone is 800000000 in hexadecimal, padded to
    // sixteen digits.
    EXPECT_EQ(ProcValue(status, u"CapPrm"), kWakeAlarmOnly);
    EXPECT_EQ(ProcValue(status, u"CapEff"), kWakeAlarmOnly) << "the kernel asks for it at each set";
    EXPECT_EQ(ProcValue(status, u"CapInh"), u"0000000000000000");
    EXPECT_EQ(ProcValue(status, u"CapAmb"), u"0000000000000000");
    EXPECT_EQ(ProcValue(status, u"NoNewPrivs"), u"1");
    // Only root may narrow the bounding set.
    if (::geteuid() == 0) {
        EXPECT_EQ(ProcValue(status, u"CapBnd"), kWakeAlarmOnly);
    }
    const QStringList files = OpenFiles(pid);
    // The three standard streams and the timer. The inherited descriptor, if kept, would make
    // five.
    ASSERT_EQ(files.size(), 4) << files.join(u", ").toStdString();
    EXPECT_EQ(files[3], u"3 -> anon_inode:[timerfd]");

    second.closeWriteChannel();
    EXPECT_TRUE(second.waitForFinished(kAnswerMs));
}

TEST_F(WakeHelperTest, TheEndOfItsInputEndsItAndItsTimer)
{
    const pid_t pid = pid_t(helper_.processId());
    ASSERT_TRUE(Ask("arm " + QByteArray::number(Now() + 3600) + '\n').startsWith(u"armed "));
    // A command without its newline is never taken.
    helper_.write("disarm");
    // QProcess closes the channel only after the pending bytes are written, so the helper does get
    // the unfinished command.
    helper_.closeWriteChannel();
    ASSERT_TRUE(helper_.waitForFinished(kAnswerMs));
    EXPECT_EQ(helper_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper_.exitCode(), 0);
    // No "disarmed" came for the unfinished command.
    EXPECT_EQ(helper_.readAll(), QByteArray());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

// Root without CAP_WAKE_ALARM in its bounding set, or anyone whose exec of
// the helper gains no file capability.
TEST(WakeHelperWithoutTheCapability, SaysWhyInOneLineAndEnds)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to start the helper without the capability";
    QProcess helper;
    helper.setProgram(setpriv);
    // Root loses the capability through the bounding set; for others, no-new-privs keeps exec from
    // granting what the file carries. setpriv then becomes the helper, so the exit code and output
    // are the helper's own.
    helper.setArguments({::geteuid() == 0 ? QStringLiteral("--bounding-set=-wake_alarm")
                                          : QStringLiteral("--no-new-privs"),
                         QStringLiteral(VELLIDOR_WAKE_HELPER)});
    helper.start();
    // The input is still open here, so the helper must end because of the failure and not because
    // its input ended.
    ASSERT_TRUE(helper.waitForFinished(kAnswerMs));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(helper.exitCode(), 0);
    EXPECT_EQ(helper.readAll(), "unavailable EPERM timerfd_create: Operation not permitted\n");
}

} // namespace
