#include "SingleInstance.h"

#include "EnumName.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(SingleInstance::Role role, std::ostream* os)
{
    using enum SingleInstance::Role;
    *os << EnumName(role,
                    {{First, "First"}, {Another, "Another"}, {Busy, "Busy"}, {Failed, "Failed"}});
}

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

mode_t ModeOf(const QString& path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Another user's process that holds a lock on a folder until ended; as root,
// the child runs as nobody, as another user on the machine would.
class ForeignFolderLock
{
public:
    explicit ForeignFolderLock(const QString& folder)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
                _exit(3);
            (void)!write(ready[1], "l", 1);
            char byte;
            (void)!read(release_[0], &byte, 1); // until the test ends
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char byte = 0;
        held_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~ForeignFolderLock()
    {
        close(release_[1]);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    ForeignFolderLock(const ForeignFolderLock&) = delete;
    ForeignFolderLock& operator=(const ForeignFolderLock&) = delete;

    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

class InstanceGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // As an older copy left them: open to everyone.
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(List().section(u'/', 0, -2)));
        ASSERT_EQ(::chmod(QFile::encodeName(List().section(u'/', 0, -2)).constData(), 0755), 0);
    }
    QString List() const { return root_.filePath(u"share/Vellidor/time.dat"_s); }
    QString Runtime() const { return root_.filePath(u"run"_s); }
    QString StateHome() const { return root_.filePath(u"state"_s); }

    QTemporaryDir root_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", QFile::encodeName(root_.filePath(u"state"_s))};
};

// Anyone who may open the list's folder may lock it: such a lock no longer
// keeps the program from starting, and this user's second copy is still
// sent to the first.
TEST_F(InstanceGuardTest, AnotherUsersLockOnTheListsFolderChangesNothing)
{
    const ForeignFolderLock foreign(QFileInfo(List()).path());
    ASSERT_TRUE(foreign.Held());

    SingleInstance first(List(), Runtime());
    first.SetAnswerWait(300ms);
    ASSERT_EQ(first.Claim(), SingleInstance::Role::First) << first.Error().toStdString();
    EXPECT_EQ(first.Error(), QString());
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);
    SingleInstance second(List(), Runtime());
    EXPECT_EQ(second.Claim(), SingleInstance::Role::Another) << second.Error().toStdString();
    EXPECT_TRUE(shown.wait(5000));
}

// The lock and the socket live in folders of the user's alone: made 0700 on
// the way where missing, and the program's own made so where an older copy
// left it open. Folders above it that were there keep their mode.
TEST_F(InstanceGuardTest, ItsFoldersAndLockAreTheUsersAlone)
{
    ASSERT_TRUE(QDir().mkpath(StateHome() + u"/Vellidor"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(StateHome()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(StateHome() + u"/Vellidor"_s).constData(), 0755), 0);
    const QString runtime = Runtime() + u"/deeper"_s;
    SingleInstance instance(List(), runtime);
    ASSERT_EQ(instance.Claim(), SingleInstance::Role::First) << instance.Error().toStdString();

    EXPECT_EQ(ModeOf(StateHome()), 0755u);
    EXPECT_EQ(ModeOf(StateHome() + u"/Vellidor"_s), 0700u);
    const QStringList locks = QDir(StateHome() + u"/Vellidor"_s).entryList({u"*.lock"_s});
    ASSERT_EQ(locks.size(), 1);
    EXPECT_EQ(ModeOf(StateHome() + u"/Vellidor/"_s + locks[0]), 0600u);
    EXPECT_EQ(ModeOf(Runtime()), 0700u);
    EXPECT_EQ(ModeOf(runtime), 0700u);
    ASSERT_TRUE(instance.ServerName().startsWith(runtime + u'/'));
    EXPECT_EQ(ModeOf(instance.ServerName()) & 0077, 0u);

    // A state home not there yet is made for the user alone as well.
    const ScopedEnv fresh("XDG_STATE_HOME", QFile::encodeName(root_.filePath(u"new/state"_s)));
    SingleInstance other(root_.filePath(u"other/time.dat"_s), Runtime());
    ASSERT_EQ(other.Claim(), SingleInstance::Role::First) << other.Error().toStdString();
    for (const QString& made : {u"new"_s, u"new/state"_s, u"new/state/Vellidor"_s})
        EXPECT_EQ(ModeOf(root_.filePath(made)), 0700u) << made.toStdString();
}

// Where the state folder cannot hold the lock, this user's second copy is
// still kept away by the runtime folder, and the run says so.
TEST_F(InstanceGuardTest, TheRuntimeFolderGuardsWhereTheStateFolderCannot)
{
    QFile blocker(root_.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const ScopedEnv unusable("XDG_STATE_HOME", QFile::encodeName(blocker.fileName()));
    SingleInstance first(List(), Runtime());
    ASSERT_EQ(first.Claim(), SingleInstance::Role::First) << first.Error().toStdString();
    EXPECT_TRUE(first.Error().contains(blocker.fileName())) << first.Error().toStdString();
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);

    SingleInstance second(List(), Runtime());
    EXPECT_EQ(second.Claim(), SingleInstance::Role::Another);
    EXPECT_TRUE(shown.wait(5000));
}

} // namespace
