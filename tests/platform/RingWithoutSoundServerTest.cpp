#include "Platform.h"
#include "PulseAudioRing.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "SoundFiles.h"
#include "StderrCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// No server at the socket the client library is pointed at, and none may be
// started for the test.
class RingWithoutSoundServer : public ::testing::Test
{
    ScopedEnv server_{"PULSE_SERVER", "unix:/nonexistent/vellidor-no-sound"};
    ScopedEnv config_{"PULSE_CLIENTCONFIG", "/dev/null"};
};

// A socket that takes connections and never answers: the client library
// waits half a minute for a greeting there.
class MuteServer
{
public:
    MuteServer()
    {
        path_ = dir_.filePath(QStringLiteral("native")).toLocal8Bit();
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~MuteServer() { close(fd_); }
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    QByteArray Address() const { return "unix:" + path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    int fd_ = -1;
};

// The threads this process runs now.
qsizetype Threads()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Nothing to ring on: the callers are never held up, the user hears why the
// ring is silent, and the ring goes without leaving a thread behind.
TEST_F(RingWithoutSoundServer, PlayAndStopDoNoHarm)
{
    const qsizetype threads = Threads();
    FailureLog told;
    QElapsedTimer timer;
    {
        const std::unique_ptr<Ring> ring = CreateRing();
        ring->SetFailureHandler(told.Handler());
        timer.start();
        ring->StopRing();
        ring->PlayRing();
        QCoreApplication::processEvents();
        ring->PlayRing();
        ring->StopRing();
        ring->PlayRing();
        QCoreApplication::processEvents();
        EXPECT_LT(timer.elapsed(), 2000) << "a caller waited for the ring's thread";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.Reasons().isEmpty(); }, 5000))
            << "the ring went silent without a word";
        // Counted while it lives, so that its end is seen.
        EXPECT_GT(Threads(), threads) << "the ring's thread is not counted";
        timer.restart();
    }
    EXPECT_LT(timer.elapsed(), 2000) << "the ring's end waited for the server";
    EXPECT_EQ(Threads(), threads) << "a thread outlived the ring";
    // Told at most once for each ring asked for, and never that one was heard.
    const QStringList reasons = told.Reasons();
    EXPECT_LE(reasons.size(), 3) << reasons.join(u'|').toStdString();
    for (const QString& reason : reasons) {
        EXPECT_TRUE(reason.contains(u"声音服务器")) << reason.toStdString();
    }
}

TEST_F(RingWithoutSoundServer, TellsOnceThatItCannotRing)
{
    const StderrCapture stderrCapture;
    {
        const std::unique_ptr<Ring> ring = CreateRing();
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
            ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
            // The next attempt starts after this one has failed, with or
            // without an acknowledgement in between.
            QTest::qWait(20);
            if (alarm % 2 == 0) {
                ring->StopRing();
            }
        }
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(complaints[0].contains(u"sound server")) << complaints[0].toStdString();
    // The server's reason follows the colon.
    EXPECT_GT(complaints[0].section(QStringLiteral(": "), -1).trimmed().size(), 3)
        << complaints[0].toStdString();
}

TEST_F(RingWithoutSoundServer, TheHandlerIsToldOfEachRingAskedForWithTheReason)
{
    FailureLog told;
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->SetFailureHandler(told.Handler());
    ring->PrepareRing();
    for (int alarm = 1; alarm <= 3; ++alarm) {
        ring->PlayRing();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() >= alarm; }, 5000));
        // Tried again meanwhile, without telling again.
        QTest::qWait(300);
        if (alarm == 2) {
            ring->StopRing();
        }
    }
    const QStringList reasons = told.Reasons();
    ASSERT_EQ(reasons.size(), 3) << reasons.join(u'|').toStdString();
    for (const QString& reason : reasons) {
        EXPECT_TRUE(reason.contains(u"声音服务器")) << reason.toStdString();
    }
}

// The window takes its handler away as it closes, while the ring's threads
// may be telling it: once that returns, the handler is not running and is
// never called again.
TEST_F(RingWithoutSoundServer, AHandlerTakenAwayIsNeverCalledAgain)
{
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    const std::unique_ptr<Ring> ring = CreateRing();
    for (int round = 0; round < 5; ++round) {
        ring->SetFailureHandler([&](const QString&) {
            inside = true;
            ++calls;
            // Slow, as a handler may be: long enough to be taken away meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            inside = false;
        });
        ring->PlayRing();
        ASSERT_TRUE(QTest::qWaitFor([&] { return inside.load(); }, 5000)) << "round " << round;
        ring->SetFailureHandler(nullptr);
        EXPECT_FALSE(inside) << "round " << round << ": still running after it was taken away";
        const int seen = calls;
        ring->StopRing();
        ring->PlayRing();
        QTest::qWait(200);
        EXPECT_EQ(calls, seen) << "round " << round << ": called after it was taken away";
        ring->StopRing();
    }
}

TEST_F(RingWithoutSoundServer, AnUnreadableClipIsToldOnce)
{
    const StderrCapture stderrCapture;
    {
        PulseAudioRing ring(QStringLiteral(":/ring/missing.wav"));
        ring.PlayRing();
        ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
        ring.PlayRing();
        ring.StopRing();
        ring.PlayRing();
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(complaints[0].contains(u"clip")) << complaints[0].toStdString();
}

// A machine without the sound server's client library: the ring says why
// once, whether it looked for the library ahead of a ring or at the ring, and
// never crashes.
class RingWithoutItsLibrary : public RingWithoutSoundServer,
                              public ::testing::WithParamInterface<bool>
{};

TEST_P(RingWithoutItsLibrary, TellsOnceWhyItCannotRing)
{
    const StderrCapture stderrCapture;
    FailureLog told;
    {
        PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"), "libvellidor-no-such-sound.so.0");
        ring.SetFailureHandler(told.Handler());
        if (GetParam()) {
            ring.PrepareRing();
            ASSERT_TRUE(stderrCapture.WaitForComplaints(1)) << "not told until an alarm rings";
            ring.PrepareRing();
        }
        ring.PlayRing();
        ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() == 1; }, 5000));
        ring.StopRing();
        ring.PlayRing();
        ring.PlayRing();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() >= 2; }, 5000))
            << "the handler was not told of the next ring";
    }
    // Readied, no ring was asked for: nothing for the user then.
    for (const QString& reason : told.Reasons()) {
        EXPECT_TRUE(reason.contains(u"libvellidor-no-such-sound.so.0")) << reason.toStdString();
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(complaints[0].contains(u"sound server cannot be reached"))
        << complaints[0].toStdString();
    EXPECT_TRUE(complaints[0].contains(u"libvellidor-no-such-sound.so.0"))
        << "the loader's reason is missing: " << complaints[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(RingWithoutSoundServer, RingWithoutItsLibrary, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Prepared" : "AtTheFirstRing");
                         });

TEST_F(RingWithoutSoundServer, AServerThatNeverAnswersHoldsNothingUp)
{
    const MuteServer server;
    const ScopedEnv env("PULSE_SERVER", server.Address());
    QElapsedTimer timer;
    timer.start();
    {
        const std::unique_ptr<Ring> ring = CreateRing();
        ring->PlayRing();
        ring->StopRing();
    }
    EXPECT_LT(timer.elapsed(), 5000) << "the ring waited for the server's greeting";
}

} // namespace
