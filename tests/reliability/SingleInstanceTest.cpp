#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

// Runs each case in a short runtime folder and in one so deep that a socket
// path there would not fit a unix socket address.
class SingleInstanceTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(programs_.isValid());
        folder_ = runtime_.path();
        if (GetParam())
            folder_ += QLatin1Char('/') + QString(60, QLatin1Char('r')) + QLatin1Char('/') +
                       QString(60, QLatin1Char('u'));
    }
    QString AlarmFile(const QString& folder = QStringLiteral("a")) const
    {
        return programs_.filePath(folder + QStringLiteral("/time.dat"));
    }

    // Starts a copy in another process that holds the claim for path.
    bool StartHolder(QProcess& holder, const QString& path)
    {
        holder.start(QStringLiteral(INSTANCE_HOLDER_PATH), {path, folder_});
        return holder.waitForReadyRead(10000) && holder.readLine() == "claimed\n";
    }

    QTemporaryDir runtime_;
    QTemporaryDir programs_;
    QString folder_;
};

TEST_P(SingleInstanceTest, SecondCopyOfTheSameFileAsksTheFirstToShowAndLeaves)
{
    SingleInstance first(AlarmFile(), folder_);
    ASSERT_EQ(first.Claim(), SingleInstance::Role::First) << first.Error().toStdString();
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);

    SingleInstance second(AlarmFile(), folder_);
    EXPECT_EQ(second.Claim(), SingleInstance::Role::Another);
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
}

TEST_P(SingleInstanceTest, CopiesOfDifferentFilesRunSideBySide)
{
    SingleInstance a(AlarmFile(QStringLiteral("a")), folder_);
    SingleInstance b(AlarmFile(QStringLiteral("b")), folder_);
    EXPECT_EQ(a.Claim(), SingleInstance::Role::First);
    EXPECT_EQ(b.Claim(), SingleInstance::Role::First);
}

TEST_P(SingleInstanceTest, AnotherProcessHoldingTheFileIsAskedToShowEvenAfterLongUptime)
{
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, AlarmFile())) << holder.readAllStandardError().toStdString();

    // A lock held for hours is not stale: only a dead owner makes it so.
    SingleInstance probe(AlarmFile(), folder_);
    const QByteArray lock = QFile::encodeName(probe.LockPath());
    const utimbuf hoursAgo{QDateTime::currentSecsSinceEpoch() - 3 * 3600,
                           QDateTime::currentSecsSinceEpoch() - 3 * 3600};
    ASSERT_EQ(utime(lock.constData(), &hoursAgo), 0);

    EXPECT_EQ(probe.Claim(), SingleInstance::Role::Another);
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_EQ(holder.readLine(), "show\n");
    holder.kill();
    holder.waitForFinished();
}

TEST_P(SingleInstanceTest, CopyThatCrashedDoesNotBlockTheNextStart)
{
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, AlarmFile())) << holder.readAllStandardError().toStdString();
    holder.kill(); // SIGKILL: lock file and socket stay behind
    holder.waitForFinished();

    SingleInstance next(AlarmFile(), folder_);
    EXPECT_EQ(next.Claim(), SingleInstance::Role::First) << next.Error().toStdString();
    QSignalSpy shown(&next, &SingleInstance::ShowRequested);
    SingleInstance later(AlarmFile(), folder_);
    EXPECT_EQ(later.Claim(), SingleInstance::Role::Another);
    EXPECT_TRUE(shown.wait(5000)) << "the new copy does not listen on the old socket's name";
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolders, SingleInstanceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Deep" : "Short"; });

} // namespace

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
