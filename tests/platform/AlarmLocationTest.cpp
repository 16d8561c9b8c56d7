#include "AlarmLocation.h"
#include "CaseName.h"
#include "ChildProcess.h"
#include "ExecutableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using CaseNamePrinting::PrintTo;

struct ChoiceCase
{
    const char* name;
    AlarmFolderFacts facts;
    AlarmFolder expected;
};

AlarmFolderFacts Facts(bool folderWritable, bool fileExists, bool fileWritable, bool dataFileExists)
{
    AlarmFolderFacts facts;
    facts.folderWritable = folderWritable;
    facts.fileExists = fileExists;
    facts.fileWritable = fileWritable;
    facts.dataFileExists = dataFileExists;
    return facts;
}

AlarmFolderFacts Unfound(bool dataFolderKnown)
{
    AlarmFolderFacts facts;
    facts.folderFound = false;
    facts.dataFolderKnown = dataFolderKnown;
    return facts;
}

AlarmFolderFacts NoDataFolder(bool fileExists)
{
    AlarmFolderFacts facts = Facts(false, fileExists, false, false);
    facts.dataFolderKnown = false;
    return facts;
}

AlarmFolderFacts Installed(AlarmFolderFacts facts)
{
    facts.installed = true;
    return facts;
}

class ChooseAlarmFolderTest : public ::testing::TestWithParam<ChoiceCase>
{};

TEST_P(ChooseAlarmFolderTest, PicksWhereTheListCanBeKept)
{
    EXPECT_EQ(ChooseAlarmFolder(GetParam().facts), GetParam().expected);
}

// folder writable, file exists, file writable, data folder has a list
INSTANTIATE_TEST_SUITE_P(
    Facts, ChooseAlarmFolderTest,
    ::testing::Values(
        // A portable copy keeps its list beside it, whatever the data folder holds.
        ChoiceCase{"PortableWithoutList", Facts(true, false, false, false),
                   AlarmFolder::Executable},
        ChoiceCase{"PortableWithList", Facts(true, true, true, true), AlarmFolder::Executable},
        ChoiceCase{"PortableWithReadOnlyList", Facts(true, true, false, true),
                   AlarmFolder::Executable},
        ChoiceCase{"LockedFolderWritableList", Facts(false, true, true, false),
                   AlarmFolder::Executable},
        // Installed system-wide.
        ChoiceCase{"InstalledFirstStart", Facts(false, false, false, false), AlarmFolder::Data},
        ChoiceCase{"InstalledLaterStart", Facts(false, false, false, true), AlarmFolder::Data},
        ChoiceCase{"ShippedListFirstStart", Facts(false, true, false, false),
                   AlarmFolder::DataFromExecutable},
        ChoiceCase{"ShippedListLaterStart", Facts(false, true, false, true), AlarmFolder::Data},
        ChoiceCase{"FolderUnknown", Unfound(true), AlarmFolder::Data},
        ChoiceCase{"NothingKnown", Unfound(false), AlarmFolder::None},
        ChoiceCase{"NoDataFolderNoList", NoDataFolder(false), AlarmFolder::Executable},
        ChoiceCase{"NoDataFolderShippedList", NoDataFolder(true), AlarmFolder::Executable},
        // Marked installed: the data folder even where it could write beside
        // itself (a prefix in the home, or root), and a list it kept beside
        // itself before is carried over once.
        ChoiceCase{"InstalledWritableFolder", Installed(Facts(true, false, false, false)),
                   AlarmFolder::Data},
        ChoiceCase{"InstalledWritableFolderLaterStart", Installed(Facts(true, false, false, true)),
                   AlarmFolder::Data},
        ChoiceCase{"InstalledOldListBeside", Installed(Facts(true, true, true, false)),
                   AlarmFolder::DataFromExecutable},
        ChoiceCase{"InstalledOldListBesideLaterStart", Installed(Facts(true, true, true, true)),
                   AlarmFolder::Data},
        ChoiceCase{"InstalledLockedFolderWritableList", Installed(Facts(false, true, true, false)),
                   AlarmFolder::DataFromExecutable},
        ChoiceCase{"InstalledFolderUnknown", Installed(Unfound(true)), AlarmFolder::Data},
        ChoiceCase{"InstalledNoDataFolder", Installed(NoDataFolder(false)),
                   AlarmFolder::Executable}),
    CaseName());

bool Exists(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0;
}

// A folder on disk with the executable's link pointing into it.
class ExecutableFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    // Makes folder (raw bytes below the temporary root) with a "vellidor" in
    // it and a link to that, as /proc/self/exe is; gives the link.
    QByteArray Install(const QByteArray& folder)
    {
        const QByteArray dir = QFile::encodeName(root_.path()) + '/' + folder;
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(dir.left(dir.lastIndexOf('/')))));
        EXPECT_EQ(::mkdir(dir.constData(), 0755), 0);
        const QByteArray exe = dir + "/vellidor";
        ::close(::open(exe.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0755));
        const QByteArray link =
            QFile::encodeName(root_.path()) + "/exe-" + QByteArray::number(++n_);
        EXPECT_EQ(::symlink(exe.constData(), link.constData()), 0);
        return link;
    }
    QByteArray Native(const QByteArray& folder) const
    {
        return QFile::encodeName(root_.path()) + '/' + folder;
    }
    // A file at folder (below the temporary root) holding text.
    void Put(const QByteArray& path, const QByteArray& text)
    {
        const QString name = QFile::decodeName(Native(path));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(name).absolutePath()));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    QTemporaryDir root_;
    int n_ = 0;
};

// Where the install puts its mark, from the executable's folder.
const QByteArray kMark = QByteArrayLiteral("../share/vellidor/installed");

// "测试" in GBK: not valid UTF-8, the locale the tests run in.
const QByteArray kGbkName = QByteArrayLiteral("\xb2\xe2\xca\xd4");

TEST_F(ExecutableFolderTest, FolderWithAValidNameIsItsOwnPath)
{
    const ExecutableFolder folder(Install("plain"));
    ASSERT_TRUE(folder.Found()) << folder.Error().toStdString();
    EXPECT_EQ(folder.Path(), root_.filePath(QStringLiteral("plain")));
    EXPECT_EQ(folder.Shown(), folder.Path());
}

TEST_F(ExecutableFolderTest, FolderNamedInAnotherEncodingIsReachedThroughItsDescriptor)
{
    ASSERT_NE(QFile::encodeName(QFile::decodeName(kGbkName)), kGbkName)
        << "the test needs a UTF-8 locale";
    const ExecutableFolder folder(Install(kGbkName));
    ASSERT_TRUE(folder.Found()) << folder.Error().toStdString();
    EXPECT_EQ(folder.Native(), Native(kGbkName));
    EXPECT_TRUE(folder.Shown().startsWith(root_.path() + u'/'));

    // What Qt writes through the path lands in the very folder.
    QFile file(folder.Path() + QStringLiteral("/time.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.write("07:30:00=x\r\n");
    file.close();
    EXPECT_TRUE(Exists(Native(kGbkName) + "/time.dat"));
}

TEST_F(ExecutableFolderTest, MissingLinkIsAnErrorNamingIt)
{
    const QByteArray link = QFile::encodeName(root_.filePath(QStringLiteral("no-such-link")));
    const ExecutableFolder folder(link);
    EXPECT_FALSE(folder.Found());
    EXPECT_TRUE(folder.Path().isEmpty());
    EXPECT_TRUE(folder.Error().contains(QStringLiteral("no-such-link")))
        << folder.Error().toStdString();
}

TEST_F(ExecutableFolderTest, ListBesideAnExecutableInAGbkFolderIsUsedAndSavedThere)
{
    const ExecutableFolder folder(Install(kGbkName));
    const QString data = root_.filePath(QStringLiteral("data"));
    const AlarmListLocation location = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(location.folder, AlarmFolder::Executable);
    EXPECT_TRUE(location.note.isEmpty()) << location.note.toStdString();
    EXPECT_EQ(location.shown, folder.Shown() + QStringLiteral("/time.dat"));
    QFile file(location.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(Exists(Native(kGbkName) + "/time.dat"));
}

// Root may write anywhere, so the folder's rights cannot be taken away here;
// these cases run where the executable's folder is unknown instead.
TEST_F(ExecutableFolderTest, WithoutTheExecutablesFolderTheListLivesInTheDataFolder)
{
    const ExecutableFolder folder(QFile::encodeName(root_.filePath(QStringLiteral("gone"))));
    const QString data = root_.filePath(QStringLiteral("share/Vellidor"));
    const AlarmListLocation location = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(location.folder, AlarmFolder::Data);
    EXPECT_EQ(location.path, data + QStringLiteral("/time.dat"));
    EXPECT_TRUE(QFileInfo(data).isDir()) << "the data folder is made at start";
    EXPECT_TRUE(location.note.contains(location.path)) << location.note.toStdString();

    const AlarmListLocation nowhere = LocateAlarmList(folder, QString(), kMark);
    EXPECT_EQ(nowhere.folder, AlarmFolder::None);
    EXPECT_TRUE(nowhere.path.isEmpty());
    EXPECT_FALSE(nowhere.note.isEmpty());
}

// The data folder and whatever is missing on the way to it are made for the
// user alone, as the XDG base directories ask, and so is the list carried
// over into it, whatever the umask would let others have; a folder already
// there keeps its mode.
TEST_F(ExecutableFolderTest, TheDataFolderAndTheListCarriedThereAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(022);
    const ExecutableFolder folder(Install("prefix/bin"));
    Put("prefix/share/vellidor/installed", "");
    Put("prefix/bin/time.dat", "07:30:00=a\r\n");
    ASSERT_EQ(::chmod(Native("prefix/bin/time.dat").constData(), 0444), 0);
    const QString home = root_.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
    const QString data = home + QStringLiteral("/.local/share/Vellidor");
    const AlarmListLocation location = LocateAlarmList(folder, data, kMark);
    ::umask(umaskBefore);
    ASSERT_EQ(location.folder, AlarmFolder::DataFromExecutable);
    EXPECT_EQ(location.note, QString());
    const auto mode = [](const QString& path) {
        struct stat info = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(home), 0755u);
    for (const char* made : {"/.local", "/.local/share", "/.local/share/Vellidor"})
        EXPECT_EQ(mode(home + QLatin1String(made)), 0700u) << made;
    EXPECT_EQ(Read(location.path), "07:30:00=a\r\n");
    EXPECT_EQ(mode(location.path), 0600u);
}

// A list beside an installed copy that is a FIFO would wait for a writer:
// it is not copied, and the start goes on with the data folder's list.
TEST_F(ExecutableFolderTest, AFifoBesideTheExecutableHoldsUpNoStart)
{
    const ExecutableFolder folder(Install("prefix/bin"));
    Put("prefix/share/vellidor/installed", "");
    ASSERT_EQ(::mkfifo(Native("prefix/bin/time.dat").constData(), 0644), 0);
    const QString data = root_.filePath(QStringLiteral("data"));
    const ChildResult result = RunInChild([&]() -> QString {
        const AlarmListLocation location = LocateAlarmList(folder, data, kMark);
        return location.path + u'\n' + location.note;
    });
    ASSERT_TRUE(result.finished) << "the start waited for a writer";
    EXPECT_TRUE(result.error.startsWith(data + QStringLiteral("/time.dat\n")))
        << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QStringLiteral("Not a regular file")))
        << result.error.toStdString();
}

// The same folder that a portable copy writes its list into: marked by the
// install, the copy keeps the list in the data folder instead, and carries
// over, byte for byte, a list it kept beside itself before it was marked.
TEST_F(ExecutableFolderTest, MarkedCopyKeepsItsListInTheDataFolderWhereItCouldWriteBesideItself)
{
    const ExecutableFolder folder(Install("prefix/bin"));
    const QString data = root_.filePath(QStringLiteral("home/.local/share/Vellidor"));
    const QByteArray beside = Native("prefix/bin/time.dat");
    ASSERT_EQ(::access(Native("prefix/bin").constData(), W_OK), 0);

    const AlarmListLocation portable = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(portable.folder, AlarmFolder::Executable) << "no mark: portable";

    // Only a file counts as the mark, and only one the folder's parent holds.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(Native("prefix/share/vellidor/installed"))));
    EXPECT_EQ(LocateAlarmList(folder, data, kMark).folder, AlarmFolder::Executable) << "a folder";
    ASSERT_TRUE(QDir().rmdir(QFile::decodeName(Native("prefix/share/vellidor/installed"))));
    Put("share/vellidor/installed", "");
    EXPECT_EQ(LocateAlarmList(folder, data, kMark).folder, AlarmFolder::Executable)
        << "a mark elsewhere";
    EXPECT_EQ(LocateAlarmList(folder, data, QByteArray()).folder, AlarmFolder::Executable)
        << "a build without a mark";

    Put("prefix/share/vellidor/installed", "");
    const QByteArray oldList = "07:30:00=\xc6\xf0\xb4\xb2\r\n12:00:00=lunch\r\n";
    Put("prefix/bin/time.dat", oldList);
    const AlarmListLocation carried = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(carried.folder, AlarmFolder::DataFromExecutable);
    EXPECT_EQ(carried.path, data + QStringLiteral("/time.dat"));
    EXPECT_TRUE(carried.note.isEmpty()) << carried.note.toStdString();
    EXPECT_EQ(Read(carried.path), oldList);

    // From then on the data folder's list is the one, whatever lies beside.
    Put("prefix/bin/time.dat", "08:00:00=stale\r\n");
    const AlarmListLocation later = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(later.folder, AlarmFolder::Data);
    EXPECT_EQ(later.path, data + QStringLiteral("/time.dat"));
    EXPECT_EQ(Read(later.path), oldList);

    // A first start with nothing beside writes nothing there.
    ASSERT_EQ(::unlink(beside.constData()), 0);
    ASSERT_TRUE(QFile::remove(later.path));
    const AlarmListLocation fresh = LocateAlarmList(folder, data, kMark);
    EXPECT_EQ(fresh.folder, AlarmFolder::Data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_FALSE(Exists(beside));
}

} // namespace
