#include "Platform.h"
#include "QtPrinters.h"
#include "SoundServer.h"
#include "StderrCapture.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each case starts and stops a sound server of its own; until it starts,
// nothing listens where the ring looks for it.

TEST(RingAndItsSoundServer, RingsOnceTheServerIsUpAndTellsAgainWhenItIsGone)
{
    const StderrCapture stderrCapture;
    SoundServer server;
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(stderrCapture.WaitForComplaints(1));

    ASSERT_TRUE(server.Start());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring never looked for the server again";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();

    // Having rung in between, the next failure is news again.
    server.Stop();
    ring->PlayRing();
    ASSERT_TRUE(stderrCapture.WaitForComplaints(2));
    EXPECT_EQ(stderrCapture.Complaints().size(), 2);
}

// Whether the first ring was acknowledged before the server went away.
class RingAcrossARestart : public ::testing::TestWithParam<bool>
{};

TEST_P(RingAcrossARestart, TheNextRingIsHeard)
{
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);
    if (GetParam()) {
        ring->StopRing();
    }

    server.Stop();
    ASSERT_TRUE(server.Start());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring kept to the server that is gone";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
}

TEST(RingAndItsSoundServer, AConnectionReadiedBeforeARestartIsNotReliedOn)
{
    const StderrCapture stderrCapture;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PrepareRing();
    ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));

    server.Stop();
    ASSERT_TRUE(server.Start());
    ring->PrepareRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring kept to the server that is gone";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
    EXPECT_EQ(stderrCapture.Complaints(), QStringList())
        << "the loss of a connection no ring used was told as a ring that failed";
}

INSTANTIATE_TEST_SUITE_P(RingAndItsSoundServer, RingAcrossARestart, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Acknowledged" : "StillRinging");
                         });

} // namespace
