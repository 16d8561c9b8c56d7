#include "Platform.h"
#include "QtPrinters.h"
#include "SoundServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each case has a sound server of its own, started before it.
class RingWithSoundServer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()) << "the sound server did not start"; }

    SoundServer server_;
};

TEST_F(RingWithSoundServer, PlayOpensOneAudibleStreamAndStopEndsIt)
{
    ASSERT_EQ(Streams(), 0);
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible) << "a stream that plays silence rings nobody";
    const QString details = StreamDetails();
    EXPECT_TRUE(details.contains(u"application.name = \"Vellidor\"")) << details.toStdString();
    EXPECT_TRUE(details.contains(u"media.role = \"alarm\"")) << details.toStdString();

    // Two alarms in one tick: started twice, heard once.
    ring->PlayRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);

    ring->StopRing();
    EXPECT_EQ(Streams(), 0) << "the stream outlives the stop";
    EXPECT_LT(RecordedLevel(), kSilent);
    ring->StopRing(); // stopping what is silent does nothing
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);

    // Acknowledged before the ring's thread got to it.
    ring->StopRing();
    ring->PlayRing();
    ring->StopRing();
    EXPECT_FALSE(QTest::qWaitFor([] { return Streams() != 0; }, 500))
        << "a ring stopped before it started plays on";
}

TEST_F(RingWithSoundServer, ManyAlarmsInOneTickAreHeard)
{
    const std::unique_ptr<Ring> ring = CreateRing();
    // Readied ahead, as the window does when an alarm is near: connected, silent.
    ring->PrepareRing();
    ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));
    EXPECT_EQ(Streams(), 0);
    for (int round = 0; round < 2; ++round) {
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
        }
        ASSERT_TRUE(WaitForStreams(1)) << "round " << round;
        EXPECT_GT(RecordedLevel(), kAudible) << "round " << round;
        // ...and again while it already rings.
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
        }
        EXPECT_EQ(Streams(), 1);
        EXPECT_GT(RecordedLevel(), kAudible) << "round " << round;
        ring->StopRing();
        ASSERT_TRUE(WaitForStreams(0));
    }
}

} // namespace
