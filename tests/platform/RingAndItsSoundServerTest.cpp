#include "Platform.h"
#include "QtPrinters.h"
#include "SoundFiles.h"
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
    FailureLog told;
    SoundServer server;
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->SetFailureHandler(told.Handler());
    ring->PlayRing();
    ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() == 1; }, kPatienceMs));
    EXPECT_TRUE(told.Reasons()[0].contains(u"声音服务器")) << told.Reasons()[0].toStdString();

    ASSERT_TRUE(server.Start());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring never looked for the server again";
    EXPECT_GT(RecordedLevel(), kAudible);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() == 2; }, kPatienceMs));
    EXPECT_EQ(told.Reasons()[1], QString()) << "not told that the ring is heard again";
    ring->StopRing();

    // Having rung in between, the next failure is news again.
    server.Stop();
    ring->PlayRing();
    ASSERT_TRUE(stderrCapture.WaitForComplaints(2));
    EXPECT_EQ(stderrCapture.Complaints().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() == 3; }, kPatienceMs));
    EXPECT_FALSE(told.Reasons()[2].isEmpty());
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

// The server ends while the ring sounds and is back a second later, as when
// the desktop's sound server restarts: the ring keeps trying and is heard
// again soon after, until the alarm is stopped.
class RingThroughARestart : public ::testing::TestWithParam<bool>
{};

TEST_P(RingThroughARestart, SoundsAgainSoonAfterTheServerIsBackUnlessStopped)
{
    const bool stopped = GetParam();
    const StderrCapture stderrCapture;
    FailureLog told;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->SetFailureHandler(told.Handler());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));

    server.Stop();
    // The ring has found the server gone, and its first attempt again failed.
    ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
    if (stopped) {
        ring->StopRing();
    }
    // Down for a second: longer than any attempt made at once.
    QTest::qWait(1000);
    ASSERT_TRUE(server.Start());
    if (stopped) {
        EXPECT_FALSE(QTest::qWaitFor([] { return Streams() != 0; }, 2500))
            << "the ring kept trying after it was stopped";
        EXPECT_EQ(told.Reasons().size(), 1) << told.Reasons().join(u'|').toStdString();
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return Streams() == 1; }, 2000))
        << "the ring was not heard within 2 s of the server's return";
    EXPECT_GT(RecordedLevel(), kAudible);
    // Lost once, told once however often it was tried, and told when heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.Reasons().size() >= 2; }, kPatienceMs));
    const QStringList reasons = told.Reasons();
    ASSERT_EQ(reasons.size(), 2) << reasons.join(u'|').toStdString();
    EXPECT_FALSE(reasons[0].isEmpty());
    EXPECT_EQ(reasons[1], QString());
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
}

INSTANTIATE_TEST_SUITE_P(RingAndItsSoundServer, RingThroughARestart, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "StoppedMeanwhile" : "StillWanted");
                         });

INSTANTIATE_TEST_SUITE_P(RingAndItsSoundServer, RingAcrossARestart, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Acknowledged" : "StillRinging");
                         });

} // namespace
