#include "SingleInstance.h"

#include "EnumName.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

void PrintTo(SingleInstance::Role role, std::ostream* os)
{
    using enum SingleInstance::Role;
    *os << EnumName(role,
                    {{First, "First"}, {Another, "Another"}, {Busy, "Busy"}, {Failed, "Failed"}});
}

namespace {

enum class Depth
{
    Short,
    // The longest runtime folder whose socket is still a path there.
    Longest,
    // So deep that a socket path there would not fit a unix socket address.
    Deep
};

std::string NameOf(Depth depth)
{
    using enum Depth;
    return EnumName(depth, {{Short, "Short"}, {Longest, "Longest"}, {Deep, "Deep"}});
}

void PrintTo(Depth depth, std::ostream* os)
{
    *os << NameOf(depth);
}

class SingleInstanceTest : public ::testing::TestWithParam<Depth>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(state_.isValid());
        ASSERT_TRUE(programs_.isValid());
        folder_ = runtime_.path();
        if (GetParam() == Depth::Deep)
            folder_ += QLatin1Char('/') + QString(60, QLatin1Char('r')) + QLatin1Char('/') +
                       QString(60, QLatin1Char('u'));
        if (GetParam() == Depth::Longest) {
            const auto path = [this](qsizetype n) -> QString {
                return runtime_.path() + QLatin1Char('/') + QString(n, QLatin1Char('p'));
            };
            qsizetype n = 1;
            while (SingleInstance(AlarmFile(), path(n + 1)).ServerName().startsWith(u'/'))
                ++n;
            folder_ = path(n);
        }
    }
    QString AlarmFile(const QString& folder = QStringLiteral("a")) const
    {
        QDir(programs_.path()).mkpath(folder);
        return programs_.filePath(folder + QStringLiteral("/time.dat"));
    }

    // Starts a copy in another process that holds the claim for path.
    bool StartHolder(QProcess& holder, const QString& path, const QString& runtime = {})
    {
        holder.start(QStringLiteral(INSTANCE_HOLDER_PATH),
                     {path, runtime.isEmpty() ? folder_ : runtime});
        return holder.waitForReadyRead(10000) && holder.readLine() == "claimed\n";
    }

    QTemporaryDir runtime_;
    QTemporaryDir programs_;
    // The guards' lock files go here, not into the user's own state folder;
    // the holders in other processes inherit it.
    QTemporaryDir state_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", state_.path().toLocal8Bit()};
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

TEST_P(SingleInstanceTest, AnotherProcessHoldingTheFileIsAskedToShow)
{
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, AlarmFile())) << holder.readAllStandardError().toStdString();

    SingleInstance probe(AlarmFile(), folder_);
    EXPECT_EQ(probe.Claim(), SingleInstance::Role::Another) << probe.Error().toStdString();
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_EQ(holder.readLine(), "show\n");
    holder.kill();
    holder.waitForFinished();
}

// Another session of the same user has a runtime folder of its own, and the
// guard must hold across them.
TEST_P(SingleInstanceTest, CopyWithAnotherRuntimeFolderDoesNotRunOnTheSameFile)
{
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(otherRuntime.isValid());
    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, AlarmFile(), otherRuntime.path()))
        << holder.readAllStandardError().toStdString();

    // The same file through another path to its folder is still the same.
    const QString link = programs_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(programs_.filePath(QStringLiteral("a")), link));
    SingleInstance second(link + QStringLiteral("/time.dat"), folder_);
    second.SetAnswerWait(std::chrono::milliseconds(300));
    EXPECT_EQ(second.Claim(), SingleInstance::Role::Busy) << second.Error().toStdString();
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

// The guard is the user's own, not the list folder's: a list whose folder
// cannot be opened is guarded all the same, with nothing to say about it.
TEST_P(SingleInstanceTest, AListWhoseFolderCannotBeOpenedIsGuardedAllTheSame)
{
    const QString unreachable = programs_.filePath(QStringLiteral("missing/time.dat"));
    SingleInstance first(unreachable, folder_);
    ASSERT_EQ(first.Claim(), SingleInstance::Role::First) << first.Error().toStdString();
    EXPECT_TRUE(first.Error().isEmpty()) << first.Error().toStdString();
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);

    SingleInstance second(unreachable, folder_);
    EXPECT_EQ(second.Claim(), SingleInstance::Role::Another);
    EXPECT_TRUE(shown.wait(5000));
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolders, SingleInstanceTest,
                         ::testing::Values(Depth::Short, Depth::Longest, Depth::Deep),
                         [](const auto& info) { return NameOf(info.param); });

} // namespace
