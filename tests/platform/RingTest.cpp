#include "Platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cmath>

namespace {

constexpr int kPatienceMs = 5000;

// Playback streams the sound server holds right now.
int Streams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(kPatienceMs) || pactl.exitCode() != 0) {
        ADD_FAILURE() << "pactl failed: " << pactl.readAllStandardError().toStdString();
        return -1;
    }
    int streams = 0;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        streams += line.trimmed().isEmpty() ? 0 : 1;
    }
    return streams;
}

bool WaitForStreams(int count)
{
    return QTest::qWaitFor([count] { return Streams() == count; }, kPatienceMs);
}

// Root-mean-square level of what the null sink plays, from its monitor.
double RecordedLevel()
{
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=vellidor_null.monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                 QStringLiteral("--rate=44100")});
    if (!parec.waitForStarted(kPatienceMs)) {
        return -1;
    }
    QByteArray pcm;
    // The ring is fed from this thread's event loop, so keep it running while
    // a fifth of a second of sound comes in.
    const bool complete = QTest::qWaitFor(
        [&] {
            pcm += parec.readAllStandardOutput();
            return pcm.size() >= 44100 / 5 * 2 || parec.state() != QProcess::Running;
        },
        kPatienceMs);
    parec.kill();
    if (!complete) {
        return -1;
    }
    parec.waitForFinished(kPatienceMs);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count > 0 ? std::sqrt(sum / count) : -1;
}

// Needs the null-sink sound server of with-null-sink.sh.
TEST(RingWithSoundServer, PlayOpensOneAudibleStreamAndStopEndsIt)
{
    ASSERT_EQ(Streams(), 0);
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), 100.0) << "a stream that plays silence rings nobody";

    // Two alarms in one tick: started twice, heard once.
    ring->PlayRing();
    ring->PlayRing();
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), 100.0);

    ring->StopRing();
    ASSERT_TRUE(WaitForStreams(0));
    ring->StopRing(); // stopping what is silent does nothing
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
}

TEST(RingWithoutSoundServer, PlayAndStopDoNoHarm)
{
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->StopRing();
    ring->PlayRing();
    QCoreApplication::processEvents();
    ring->PlayRing();
    ring->StopRing();
    ring->PlayRing();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
