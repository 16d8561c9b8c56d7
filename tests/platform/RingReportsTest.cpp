#include "RingReports.h"

#include "QtPrinters.h"
#include "StderrCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The ring's threads report in this order as rings are asked for, fail, are
// tried again and are heard.
TEST(RingReports, TheUserHearsOfEachRingAskedForStandardErrorOnceUntilOneIsHeard)
{
    const StderrCapture stderrCapture;
    QStringList told;
    RingReports reports;
    reports.SetHandler([&](const QString& reason) { told << reason; });

    // A connection readied ahead of any ring.
    reports.Failed(RingFailure::Unreachable, "Connection refused");
    EXPECT_EQ(told, QStringList()) << "no ring was asked for";
    ASSERT_EQ(stderrCapture.Complaints().size(), 1);
    EXPECT_TRUE(stderrCapture.Complaints()[0].endsWith(
        u"the sound server cannot be reached: Connection refused"))
        << stderrCapture.Complaints()[0].toStdString();

    reports.Asked();
    reports.Failed(RingFailure::Unreachable, "Connection refused");
    // Tried again meanwhile.
    reports.Failed(RingFailure::Unreachable, "Connection refused");
    reports.Asked();
    reports.Failed(RingFailure::Refused, "Access denied");
    EXPECT_EQ(told, QStringList({QStringLiteral("连不上声音服务器（Connection refused）"),
                                 QStringLiteral("声音服务器拒绝播放（Access denied）")}));
    EXPECT_EQ(stderrCapture.Complaints().size(), 1);

    reports.Heard();
    reports.Heard();
    ASSERT_EQ(told.size(), 3) << told.join(u'|').toStdString();
    EXPECT_EQ(told[2], QString()) << "heard again";

    // The ring that is heard was asked for: its loss is news everywhere.
    reports.Failed(RingFailure::Unreachable, "Connection reset by peer");
    ASSERT_EQ(told.size(), 4);
    EXPECT_TRUE(told[3].contains(u"Connection reset by peer")) << told[3].toStdString();
    EXPECT_EQ(stderrCapture.Complaints().size(), 2);

    reports.Heard();
    ASSERT_EQ(told.size(), 5);
    EXPECT_EQ(told[4], QString());

    // A handler taken away is told nothing more.
    reports.SetHandler(nullptr);
    reports.Asked();
    reports.Failed(RingFailure::NoClip, ":/ring/ring.wav");
    EXPECT_EQ(told.size(), 5);
}

// A server that holds the connection and plays nothing is told as one that
// cannot be reached is, and so is its return.
TEST(RingReports, ASilentServerIsToldAsOneThatDoesNotAnswer)
{
    const StderrCapture stderrCapture;
    QStringList told;
    RingReports reports;
    reports.SetHandler([&](const QString& reason) { told << reason; });
    reports.Asked();
    reports.Failed(RingFailure::Silent, "nothing was played for 3 s");
    reports.Failed(RingFailure::Silent, "nothing was played for 3 s");
    reports.Heard();
    EXPECT_EQ(told, QStringList({QStringLiteral("声音服务器没有响应"), QString()}));
    ASSERT_EQ(stderrCapture.Complaints().size(), 1);
    EXPECT_TRUE(stderrCapture.Complaints()[0].endsWith(
        u"the sound server does not answer: nothing was played for 3 s"))
        << stderrCapture.Complaints()[0].toStdString();
}

// The alarm's note says what was found of the output and of a chosen sound
// passed over, together, and goes as the ring stops.
TEST(RingNotes, BothPartsShareTheNoteUntilTheRingStops)
{
    QStringList told;
    RingNotes notes;
    notes.SetHandler([&](const QString& note) { told << note; });
    const QString passedOver = PassedOverNote(QStringLiteral("无法读取文件：这不是普通文件"));
    EXPECT_TRUE(passedOver.contains(u"内置铃声")) << passedOver.toStdString();
    EXPECT_TRUE(passedOver.contains(u"这不是普通文件")) << passedOver.toStdString();

    notes.Output(QString()); // an output that is loud enough: nothing to say
    notes.Sound(passedOver);
    notes.Sound(passedOver); // the same ring, tried again
    notes.Output(QStringLiteral("系统声音已静音，已为响铃临时打开"));
    notes.Ended();
    notes.Ended();
    EXPECT_EQ(told, QStringList({passedOver,
                                 passedOver + QStringLiteral("；系统声音已静音，已为响铃临时打开"),
                                 QString()}));
}

} // namespace
