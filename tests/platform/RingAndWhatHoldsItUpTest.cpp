#include "PulseAudioRing.h"
#include "QtPrinters.h"
#include "SoundFiles.h"
#include "SoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

// Shorter than the ring's own, so that the cases wait for about a second;
// long enough for a stream to start on a busy machine.
constexpr std::chrono::milliseconds kSilentLimit = 1000ms;

// The process that listens where the client library connects: the tests'
// sound server.
pid_t ServerProcess()
{
    const QByteArray address = qgetenv("PULSE_SERVER");
    if (!address.startsWith("unix:")) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, address.constData() + 5, sizeof where.sun_path - 1);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool found = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    ::close(fd);
    return found ? peer.pid : -1;
}

// The sound server stopped as by SIGSTOP: its socket still takes connections,
// and nothing answers there or plays, until it is resumed.
class StoppedServer
{
public:
    StoppedServer() : pid_(ServerProcess())
    {
        EXPECT_GT(pid_, 0) << "the sound server's process was not found";
        if (pid_ > 0) {
            ::kill(pid_, SIGSTOP);
        }
    }
    ~StoppedServer() { Resume(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    void Resume()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            pid_ = -1;
        }
    }

private:
    pid_t pid_;
};

// What the ring told of its output and its sound, in order.
class NoteLog
{
public:
    std::function<void(const QString&)> Handler()
    {
        return [this](const QString& note) {
            const std::lock_guard lock(mutex_);
            notes_.append(note);
        };
    }
    QStringList Notes() const
    {
        const std::lock_guard lock(mutex_);
        return notes_;
    }

private:
    mutable std::mutex mutex_;
    QStringList notes_;
};

// Everything written to standard error while this lives, from any thread.
class StderrText
{
public:
    StderrText()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        EXPECT_TRUE(file_.open());
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrText()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrText(const StderrText&) = delete;
    StderrText& operator=(const StderrText&) = delete;

    QString Text() const
    {
        std::fflush(stderr);
        QFile written(file_.fileName());
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

bool ToldSilent(const QStringList& reasons)
{
    return !reasons.isEmpty() && reasons.back().contains(u"没有响应");
}

// Stopped before the alarm, with the ring's connection readied, or while the
// ring sounds: either way the ring's connection holds and nothing plays. The
// user is told once however long it lasts, and told again once the server
// goes on and the ring is heard.
class RingOnAStoppedServer : public ::testing::TestWithParam<bool>
{};

TEST_P(RingOnAStoppedServer, IsToldAsSilentAndHeardOnceTheServerGoesOn)
{
    const bool midRing = GetParam();
    FailureLog told;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"), PulseAudioRing::kLibrary, QString(),
                        kSilentLimit);
    ring.SetFailureHandler(told.Handler());
    if (midRing) {
        ring.PlayRing();
        ASSERT_TRUE(WaitForStreams(1));
        ASSERT_GT(RecordedLevel(), kAudible);
    } else {
        ring.PrepareRing();
        ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));
    }
    const qsizetype before = told.Reasons().size();

    StoppedServer stopped;
    if (!midRing) {
        ring.PlayRing();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToldSilent(told.Reasons()); }, kPatienceMs))
        << "a ring that plays nothing went without a word: "
        << told.Reasons().join(u'|').toStdString();
    // Found silent again each limit on, without telling again.
    QTest::qWait(int(kSilentLimit.count()) * 2);
    EXPECT_EQ(told.Reasons().size(), before + 1) << told.Reasons().join(u'|').toStdString();

    stopped.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() == before + 2; }, kPatienceMs))
        << "not told that the ring is heard again: " << told.Reasons().join(u'|').toStdString();
    EXPECT_EQ(told.Reasons().value(before + 1, QStringLiteral("none")), QString());
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);
    ring.StopRing();
    EXPECT_TRUE(WaitForStreams(0));
}

INSTANTIATE_TEST_SUITE_P(RingAndWhatHoldsItUp, RingOnAStoppedServer, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "MidRing" : "BeforeTheAlarm");
                         });

// A ring heard all along is never told as silent, however long it plays.
TEST(RingAndWhatHoldsItUp, ARingThatPlaysIsNotToldAsSilent)
{
    FailureLog told;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"), PulseAudioRing::kLibrary, QString(),
                        kSilentLimit);
    ring.SetFailureHandler(told.Handler());
    ring.PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    ASSERT_GT(RecordedLevel(), kAudible);
    // A start slower than the limit on a busy machine is told, and its end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return told.Reasons().isEmpty() || told.Reasons().back().isEmpty(); }, kPatienceMs))
        << told.Reasons().join(u'|').toStdString();
    const QStringList heard = told.Reasons();

    QTest::qWait(int(kSilentLimit.count()) * 3);
    EXPECT_EQ(Streams(), 1);
    EXPECT_GT(RecordedLevel(), kAudible);
    ring.StopRing();
    EXPECT_EQ(told.Reasons(), heard) << "a ring that played was told as silent";
}

// A named pipe chosen as the ring's sound (a file on a hung network mount
// waits alike): every alarm rings the built-in clip, says why, and the
// window's check of the file answers at once.
TEST(RingAndWhatHoldsItUp, ASoundThatWouldWaitForEverGivesWayToTheBuiltInRing)
{
    const StderrText stderrText;
    FailureLog told;
    NoteLog notes;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("铃声.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"));
    // Frees a read that waits on it before the ring ends, so that the case
    // ends even when it fails.
    const auto unblock = qScopeGuard([&] {
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    });
    ring.SetFailureHandler(told.Handler());
    ring.SetOutputNoteHandler(notes.Handler());
    ring.SetSound(pipe);
    for (int alarm = 1; alarm <= 2; ++alarm) {
        SCOPED_TRACE(alarm);
        ring.PlayRing();
        ASSERT_TRUE(WaitForStreams(1)) << "the alarm is silent";
        EXPECT_GT(RecordedLevel(), kAudible);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.Notes().isEmpty(); }, kPatienceMs));
        const QString note = notes.Notes().back();
        EXPECT_TRUE(note.contains(u"内置铃声") && note.contains(u"不是普通文件"))
            << note.toStdString();
        ring.StopRing();
        EXPECT_TRUE(WaitForStreams(0));
        EXPECT_EQ(notes.Notes().back(), QString()) << "the note stayed after the ring";
    }
    EXPECT_EQ(told.Reasons(), QStringList()) << "the ring was heard";
    const QString said = stderrText.Text();
    EXPECT_TRUE(said.contains(pipe) && said.contains(u"built-in")) << said.toStdString();

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ring.Check(pipe).contains(u"不是普通文件"));
    EXPECT_LT(timer.elapsed(), 1000) << "the window waited on the pipe";
}

} // namespace
