#include "AlarmFile.h"

#include "AppError.h"
#include "ChildProcess.h"
#include "CorePrinters.h"
#include "ListReadAhead.h"
#include "TextBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

class AlarmFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QStringList FolderEntries() const
    {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static QString ErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const AppError& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir dir_;
};

TEST_F(AlarmFileTest, MissingFileIsAnEmptyListAndIsCreatedInAnsi)
{
    AlarmFile file(kUtf8);
    const QString path = PathOf("time.dat");
    const LoadedList loaded = file.Load(path);
    EXPECT_EQ(loaded.lines, QStringList());
    EXPECT_EQ(loaded.writeBack, (WriteBack{TextEncoding::Ansi, std::nullopt, FileVersion{}}));

    file.Save(path, {u"07:30:00=开会"_s}, loaded.writeBack);
    EXPECT_EQ(Read(path), "07:30:00=\xE5\xBC\x80\xE4\xBC\x9A\r\n");
}

TEST_F(AlarmFileTest, SaveKeepsTheEncodingFoundAtLoad)
{
    struct Case
    {
        const char* name;
        QByteArray before;
        TextEncoding encoding;
        QByteArray after; // once "08:00:00=下班" is added
    };
    const QByteArray added = "08:00:00=\xCF\xC2\xB0\xE0\r\n"; // 下班 in GBK
    const Case cases[] = {
        {"GBK", kGbkMeeting, TextEncoding::Gb18030, kGbkMeeting + added},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "a\r\n",
         TextEncoding::Utf8Bom,
         "\xEF\xBB\xBF"
         "a\r\n08:00:00=\xE4\xB8\x8B\xE7\x8F\xAD\r\n"},
        {"UTF-16 LE", Bytes({0xFF, 0xFE}) + Utf16Le(u"a\r\n"_s), TextEncoding::Utf16LeBom,
         Bytes({0xFF, 0xFE}) + Utf16Le(u"a\r\n08:00:00=下班\r\n"_s)},
        {"UTF-16 BE", Bytes({0xFE, 0xFF}) + Utf16Be(u"a\r\n"_s), TextEncoding::Utf16BeBom,
         Bytes({0xFE, 0xFF}) + Utf16Be(u"a\r\n08:00:00=下班\r\n"_s)},
        {"UTF-16 LE without mark", Utf16Le(u"07:30:00=开会\r\n12:00:00=午饭\r\n"_s),
         TextEncoding::Utf16Le, Utf16Le(u"07:30:00=开会\r\n12:00:00=午饭\r\n08:00:00=下班\r\n"_s)},
        {"UTF-16 BE without mark", Utf16Be(u"07:30:00=开会\r\n12:00:00=午饭\r\n"_s),
         TextEncoding::Utf16Be, Utf16Be(u"07:30:00=开会\r\n12:00:00=午饭\r\n08:00:00=下班\r\n"_s)},
        {"ANSI, last line without break", "a", TextEncoding::Ansi,
         "a\r\n08:00:00=\xE4\xB8\x8B\xE7\x8F\xAD\r\n"},
        {"mixed breaks and blank lines", "a\rb\n\r\nc", TextEncoding::Ansi,
         "a\r\nb\r\n\r\nc\r\n08:00:00=\xE4\xB8\x8B\xE7\x8F\xAD\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf("time.dat");
        Write(path, c.before);
        AlarmFile file(kUtf8);
        auto [lines, writeBack] = file.Load(path);
        EXPECT_EQ(writeBack.encoding, c.encoding);
        EXPECT_EQ(writeBack.keep, std::nullopt);

        writeBack = file.Save(path, lines, writeBack);
        if (c.before.endsWith('\n')) {
            EXPECT_EQ(Read(path), c.before) << "an unchanged list is written back as read";
        }

        lines.append(u"08:00:00=下班"_s);
        file.Save(path, lines, writeBack);
        EXPECT_EQ(Read(path), c.after);
        EXPECT_EQ(AlarmFile(kUtf8).Load(path).lines, lines);
    }
}

// Another program wrote the file after it was read: the save refuses rather
// than lose its lines, and leaves the file as that program left it.
TEST_F(AlarmFileTest, SaveRefusesAFileChangedSinceItWasReadOrWritten)
{
    struct Case
    {
        const char* name;
        bool existsAtLoad;
        std::function<void(const QString&)> change; // after the first save
        bool refused;
    };
    const auto append = [](const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("10:00:00=hand\r\n");
    };
    // The same length, and the time it had: only the bytes tell.
    const auto sameLengthSameTime = [](const QString& p) {
        struct stat before = {};
        ASSERT_EQ(stat(QFile::encodeName(p).constData(), &before), 0);
        QByteArray bytes = Read(p);
        bytes[0] = '1';
        Write(p, bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
    };
    const auto renameOver = [](const QString& p) {
        Write(p + ".new", "07:00:00=hand\r\n");
        ASSERT_EQ(
            rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()), 0);
    };
    const Case cases[] = {
        {"written by this program only", true, [](const QString&) {}, false},
        {"a line added in place", true, append, true},
        {"same length and time", true, sameLengthSameTime, true},
        {"renamed over", true, renameOver, true},
        {"deleted", true, [](const QString& p) { QFile::remove(p); }, true},
        {"created where there was none", false,
         [](const QString& p) {
             QFile::remove(p);
             Write(p, "07:00:00=hand\r\n");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(u"time-%1.dat"_s.arg(&c - cases));
        if (c.existsAtLoad)
            Write(path, "07:00:00=old\r\n");
        AlarmFile file(kUtf8);
        WriteBack writeBack = file.Load(path).writeBack;
        ASSERT_TRUE(writeBack.version);
        // The save's own write is not a change by another program.
        writeBack = file.Save(path, {"07:00:00=mine"}, writeBack);
        if (!c.existsAtLoad)
            QFile::remove(path);
        c.change(path);
        const QByteArray before = Read(path);
        try {
            file.Save(path, {"07:00:00=mine", "08:00:00=mine"}, writeBack, u"shown"_s);
            EXPECT_FALSE(c.refused) << "saved over another program's change";
            EXPECT_EQ(Read(path), "07:00:00=mine\r\n08:00:00=mine\r\n");
        } catch (const ListChangedError& e) {
            EXPECT_TRUE(c.refused) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), "Cannot create file \"shown\". It was changed by another "
                                   "program after it was read, so it is left as it is");
            EXPECT_EQ(Read(path), before);
        }
    }
}

// Whether a file's bytes were read, as the kernel tells it: a look at the
// file's facts opens nothing, a read opens it. The watch stays with the file
// it was put on, so a file renamed over it is not watched.
class OpenWatch
{
public:
    explicit OpenWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS),
                  0);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { close(fd_); }

    // Opens and reads since the last call.
    int Seen()
    {
        int seen = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                seen += (event->mask & (IN_OPEN | IN_ACCESS)) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

private:
    int fd_;
};

// Another program's write of the same length into the same file, in place.
void RewriteSameLength(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    bytes[0] = bytes[0] == '1' ? '2' : '1';
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The version as it would be had that write landed within the tick of the
// file system's clock in which the version was taken: the file's facts as
// they are now, its bytes as they were then.
FileVersion FactsNow(FileVersion version, const QString& path)
{
    struct stat info = {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modifiedNs = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    version.changedNs = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec;
    return version;
}

// A list nobody else wrote is not read again: not by the look before a
// command, not by the save's own check, not by the look the watch on the
// file makes after the save. What this program saved is told by the file's
// facts alone.
TEST_F(AlarmFileTest, AnUnchangedListIsNotReadAgain)
{
    const QString path = PathOf("time.dat");
    AlarmFile file(kUtf8);
    WriteBack writeBack = file.Save(path, {"07:00:00=a"}, file.Load(path).writeBack);
    ASSERT_TRUE(writeBack.version && writeBack.version->settled);
    for (const QStringList& lines : {QStringList{"07:00:00=a", "08:00:00=b"}, QStringList{}}) {
        OpenWatch watch(path);
        EXPECT_FALSE(AlarmFile::Changed(path, *writeBack.version));
        writeBack = file.Save(path, lines, writeBack);
        EXPECT_EQ(watch.Seen(), 0) << "the list was read";
        OpenWatch saved(path);
        EXPECT_FALSE(AlarmFile::Changed(path, *writeBack.version));
        EXPECT_EQ(saved.Seen(), 0) << "the list just saved was read back";
    }
    EXPECT_EQ(Read(path), "");
}

// Another program writes as many bytes into the file as it had, right after
// this program saved or loaded it: within the same tick of the file system's
// clock, perhaps. After a save its facts show it at once, without a read;
// after a load of a file written a moment before, the version is not settled,
// and its bytes tell even when every fact agrees.
TEST_F(AlarmFileTest, ASameLengthRewriteRightAfterASaveOrALoadIsAChange)
{
    const QString path = PathOf("time.dat");
    AlarmFile file(kUtf8);

    const WriteBack saved = file.Save(path, {"07:00:00=mine"}, WriteBack{});
    RewriteSameLength(path);
    OpenWatch watch(path);
    EXPECT_TRUE(AlarmFile::Changed(path, *saved.version));
    EXPECT_EQ(watch.Seen(), 0) << "told only by reading the bytes";
    EXPECT_THROW(file.Save(path, {"07:00:00=mine", "08:00:00=mine"}, saved), ListChangedError);

    Write(path, "07:00:00=hand\r\n");
    WriteBack loaded = file.Load(path).writeBack;
    ASSERT_TRUE(loaded.version);
    EXPECT_FALSE(loaded.version->settled);
    EXPECT_FALSE(AlarmFile::Changed(path, *loaded.version));
    RewriteSameLength(path);
    loaded.version = FactsNow(*loaded.version, path);
    const QByteArray rewritten = Read(path);
    EXPECT_TRUE(AlarmFile::Changed(path, *loaded.version));
    EXPECT_THROW(file.Save(path, {"07:00:00=mine"}, loaded), ListChangedError);
    EXPECT_EQ(Read(path), rewritten);
}

// On a file system whose stamps are whole seconds, another program's write
// right after a save lands within the save's own second; its facts still
// tell it, as the save put its time of modification before that second.
TEST_F(AlarmFileTest, OnCoarseStampsARewriteWithinTheSavesTickIsAChange)
{
    const QString image = PathOf("coarse.img");
    const QString folder = PathOf("coarse");
    ASSERT_TRUE(QDir().mkpath(folder));
    Write(image, {});
    ASSERT_TRUE(QFile::resize(image, 1 << 20));
    const QByteArray make = "mke2fs -q -F -t ext2 -I 128 " + QFile::encodeName(image) +
                            " 2>/dev/null && mount -o loop " + QFile::encodeName(image) + ' ' +
                            QFile::encodeName(folder) + " 2>/dev/null";
    if (geteuid() != 0 || std::system(make.constData()) != 0)
        GTEST_SKIP() << "cannot mount a file system with whole-second stamps here";
    const QString path = folder + "/time.dat";
    AlarmFile file(kUtf8);
    const WriteBack saved = file.Save(path, {"07:00:00=mine"}, WriteBack{});
    RewriteSameLength(path);
    const bool changed = AlarmFile::Changed(path, *saved.version);
    umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    EXPECT_TRUE(saved.version->settled);
    EXPECT_TRUE(changed);
}

// A save in place cut short leaves its copy: the next load finishes it when
// the file is as that save left it, and otherwise reads the file as another
// program left it since. The copy is gone afterwards, unless it is another
// list's.
TEST_F(AlarmFileTest, LoadFinishesASaveInPlaceCutShort)
{
    const QByteArray old = "07:00:00=old\r\n08:00:00=\xE6\x97\xA7 old list\r\n";
    const QByteArray longer = "07:00:00=old\r\n09:30:00=a new list, longer than the old\r\n";
    const QByteArray shorter = "07:00:00=new\r\n";
    const QByteArray hand = old + "10:00:00=hand\r\n";
    struct Case
    {
        const char* name;
        QByteArray newBytes;
        std::optional<QByteArray> file; // as the save left it; none: deleted
        QByteArray copy = {};           // empty: the save's own copy
        QByteArray loaded;              // and on disk afterwards
        bool copyStays = false;
    };
    const Case cases[] = {
        {"nothing written yet", longer, old, {}, longer},
        {"part way", longer, longer.left(20) + old.mid(20), {}, longer},
        {"past the old end", longer, longer.left(old.size() + 3), {}, longer},
        {"written, not yet cut", shorter, shorter + old.mid(shorter.size()), {}, shorter},
        {"whole", shorter, shorter, {}, shorter},
        {"changed by another program since", longer, hand, {}, hand},
        {"part way, then changed",
         longer,
         longer.left(20) + "X" + old.mid(21),
         {},
         longer.left(20) + "X" + old.mid(21)},
        {"deleted since", longer, std::nullopt, {}, "<unreadable>"},
        {"damaged copy", longer, old, "vellidor list copy 1\nrubbish", old},
        {"another list's copy", longer, old, InPlaceSaveCopy("/elsewhere/time.dat", longer, old),
         old, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf("time.dat");
        const QString copy = PathOf("state/list-copy.dat");
        ASSERT_TRUE(QDir().mkpath(PathOf("state")));
        QFile::remove(path);
        if (c.file)
            Write(path, *c.file);
        Write(copy, c.copy.isEmpty() ? InPlaceSaveCopy(QFile::encodeName(path), c.newBytes, old)
                                     : c.copy);

        const LoadedList loaded = AlarmFile(kUtf8, copy).Load(path);
        EXPECT_EQ(loaded.lines, c.file ? DecodeAlarmText(c.loaded, kUtf8).lines : QStringList());
        EXPECT_EQ(Read(path), c.loaded);
        EXPECT_EQ(QFile::exists(copy), c.copyStays);
        QFile::remove(copy);
    }
}

// What was read ahead is taken only for the very bytes the load reads, in the
// same character set, after a cut-short save has been finished; any other
// load decodes the file itself, so it comes out exactly as without one.
TEST_F(AlarmFileTest, ALoadTakesWhatWasReadAheadOnlyForTheBytesItReads)
{
    const QByteArray list = "07:00:00=\xE8\xB5\xB7\xE5\xBA\x8A\r\n#08:00:00=b\r\n"_ba;
    const QByteArray sameLength = "07:00:00=\xE8\xB5\xB7\xE5\xBA\x8A\r\n#09:00:00=b\r\n"_ba;
    struct Case
    {
        const char* name;
        QByteArray ahead;               // the file when read ahead
        std::optional<QByteArray> file; // when loaded; none: deleted
        QByteArray aheadCodec = kUtf8;
        bool saveCutShort = false; // to list + "09:00:00=new", over ahead
        bool taken = false;
    };
    const Case cases[] = {
        {"unchanged", list, list, kUtf8, false, true},
        {"rewritten, as long", list, sameLength},
        {"a line more", list, list + "10:00:00=c\r\n"},
        {"deleted", list, std::nullopt},
        {"read in another character set", list, list, "ISO-8859-1"},
        {"a save cut short, finished by the load", list, list, kUtf8, true},
    };
    const QString path = PathOf("time.dat");
    const QString copy = PathOf("state/list-copy.dat");
    ASSERT_TRUE(QDir().mkpath(PathOf("state")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, c.ahead);
        std::optional<AheadRead> ahead = AlarmFile(c.aheadCodec).ReadAhead(path);
        ASSERT_TRUE(ahead);
        EXPECT_EQ(ahead->bytes, c.ahead);
        QFile::remove(path);
        if (c.file)
            Write(path, *c.file);
        const QByteArray saved = list + "09:00:00=new\r\n";
        if (c.saveCutShort)
            Write(copy, InPlaceSaveCopy(QFile::encodeName(path), saved, list));

        const LoadedList loaded = AlarmFile(kUtf8, copy).Load(path, {}, &*ahead);
        EXPECT_EQ(ahead->taken, c.taken);
        const LoadedList itself = AlarmFile(kUtf8, copy).Load(path);
        EXPECT_EQ(loaded.lines, itself.lines);
        EXPECT_EQ(loaded.writeBack, itself.writeBack);
        EXPECT_EQ(loaded.lines, c.saveCutShort ? DecodeAlarmText(saved, kUtf8).lines
                                : c.file       ? DecodeAlarmText(*c.file, kUtf8).lines
                                               : QStringList());
        // Taken once: a second load of the same bytes decodes them itself.
        if (c.taken) {
            ahead->decoded.lines = QStringList{u"stale"_s};
            EXPECT_EQ(AlarmFile(kUtf8).Load(path, {}, &*ahead).lines, itself.lines);
        }
    }
}

// The thread's find is the file's lines, indexed row by row as the window
// would index them, and is handed over once.
TEST_F(AlarmFileTest, AListReadAheadIsIndexedRowByRowAndHandedOverOnce)
{
    const QByteArray list =
        "07:00:00=a\r\nno time\r\n#07:00:00=paused\r\n07:00:00/2026-12-16=dated\r\n"
        "06:30:00/12345=weekdays\r\n07:00:00=b\r\n"_ba;
    const QString path = PathOf("time.dat");
    Write(path, list);
    ListReadAhead read(path, kUtf8);
    std::optional<ListReadAhead::Found> found = read.Take();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->read.bytes, list);
    EXPECT_EQ(found->read.decoded.lines, DecodeAlarmText(list, kUtf8).lines);
    const QStringList lines = found->read.decoded.lines;
    ASSERT_EQ(found->index.Count(), lines.size());
    for (int row = 0; row < lines.size(); ++row)
        EXPECT_EQ(found->index.RuleAt(row), ReadEntryRule(lines[row])) << row;
    const QDate wednesday(2026, 12, 16);
    EXPECT_EQ(found->index.RingingAt(wednesday, 7 * 3600), (QList<int>{0, 3, 5}));
    EXPECT_EQ(found->index.RingingAt(wednesday.addDays(1), 7 * 3600), (QList<int>{0, 5}));
    const std::optional<AlarmIndex::Next> next = found->index.NextAfter(wednesday, 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->row, 4);
    EXPECT_EQ(next->second, 6 * 3600 + 1800);
    EXPECT_FALSE(read.Take());

    // Nothing to hand over for a list that is not there.
    ListReadAhead none(PathOf("missing.dat"), kUtf8);
    EXPECT_FALSE(none.Take());
}

// An immutable folder answers EPERM where a folder without write permission
// answers EACCES: the save goes in place all the same, by way of the copy.
TEST_F(AlarmFileTest, ImmutableFolderTakesASaveInPlaceLikeALockedOne)
{
    const QString path = PathOf("list/time.dat");
    const QString copy = PathOf("state/list-copy.dat");
    ASSERT_TRUE(QDir().mkpath(PathOf("list")));
    Write(path, "07:00:00=old\r\n");
    const int folder = open(QFile::encodeName(PathOf("list")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    int flags = 0;
    ASSERT_EQ(ioctl(folder, FS_IOC_GETFLAGS, &flags), 0);
    const int unlocked = flags;
    flags |= FS_IMMUTABLE_FL;
    if (ioctl(folder, FS_IOC_SETFLAGS, &flags) != 0) {
        close(folder);
        GTEST_SKIP() << "cannot make a folder immutable here";
    }
    AlarmFile file(kUtf8, copy);
    const QString error = ErrorOf([&] {
        file.Save(path, {"07:00:00=old", u"08:00:00=新"_s}, file.Load(path).writeBack);
    });
    ioctl(folder, FS_IOC_SETFLAGS, &unlocked);
    close(folder);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Read(path), "07:00:00=old\r\n08:00:00=\xE6\x96\xB0\r\n");
    EXPECT_EQ(
        QDir(PathOf("list")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"time.dat"});
    EXPECT_EQ(
        QDir(PathOf("state")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{});
}

TEST_F(AlarmFileTest, DeletingTheLastEntryLeavesAnEmptyFile)
{
    const QString path = PathOf("time.dat");
    Write(path, "a\r\n");
    AlarmFile file(kUtf8);
    file.Save(path, {}, file.Load(path).writeBack);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Read(path), "");
}

TEST_F(AlarmFileTest, FolderOfThatNameFailsToLoadWithTheSystemsReason)
{
    const QString folder = PathOf("time.dat");
    ASSERT_TRUE(QDir().mkdir(folder));
    AlarmFile file(kUtf8);
    EXPECT_EQ(ErrorOf([&] { file.Load(folder); }),
              "Cannot open file \"" + folder + "\". Is a directory");
    // What the caller holds after that keeps the folder out of a save's way.
    EXPECT_EQ(ErrorOf([&] { file.Save(folder, {"a"}, WriteBack::Unread()); }),
              "Cannot create file \"" + folder +
                  "\". It could not be read when the list was loaded, so it is left as it is");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(AlarmFileTest, FileWithoutReadPermissionFailsWithTheSystemsReason)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without permission";
    AlarmFile file(kUtf8);
    const QString locked = PathOf("locked.dat");
    Write(locked, "a\r\n");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_EQ(ErrorOf([&] { file.Load(locked); }),
              "Cannot open file \"" + locked + "\". Permission denied");

    // A folder that may not be searched hides whether the file exists.
    ASSERT_TRUE(QDir().mkdir(PathOf("closed")));
    const QString inside = PathOf("closed/time.dat");
    Write(inside, "a\r\n");
    ASSERT_TRUE(QFile::setPermissions(PathOf("closed"), QFileDevice::ReadOwner));
    EXPECT_EQ(ErrorOf([&] { file.Load(inside); }),
              "Cannot open file \"" + inside + "\". Permission denied");
    QFile::setPermissions(PathOf("closed"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A list that is on disk but failed to load is not replaced by what the user
// adds afterwards; once the file is gone, saving works again.
TEST_F(AlarmFileTest, FileThatFailedToLoadIsNeverOverwritten)
{
    const QString path = PathOf("time.dat");
    // A link to itself fails to open even for root, yet could be replaced.
    ASSERT_TRUE(QFile::link(path, path));
    AlarmFile file(kUtf8);
    EXPECT_TRUE(ErrorOf([&] { file.Load(path); }).startsWith("Cannot open file \""));
    EXPECT_EQ(ErrorOf([&] { file.Save(path, {u"07:30:00=开会"_s}, WriteBack::Unread()); }),
              "Cannot create file \"" + path +
                  "\". It could not be read when the list was loaded, so it is left as it is");
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_NO_THROW(file.Save(path, {u"07:30:00=开会"_s}, WriteBack::Unread()));
    EXPECT_EQ(Read(path), "07:30:00=\xE5\xBC\x80\xE4\xBC\x9A\r\n");
    EXPECT_EQ(AlarmFile(kUtf8).Load(path).lines, QStringList{u"07:30:00=开会"_s});
}

// A file that was not read whole and exactly (a stray byte appended to a
// marked UTF-16 list, one bad byte in UTF-8, a NUL) still loads the alarms it
// could read, but is never written over: its list would be lost or garbled.
TEST_F(AlarmFileTest, FileNotReadWholeRingsButIsNeverOverwritten)
{
    const QString badBytes = "It holds bytes that are not valid text after its byte-order mark";
    const QString nul = "It holds a NUL character and the lines after it could not be read";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QStringList lines;
        QString reason;
    } cases[] = {
        {"UTF-16 LE and a stray byte",
         Bytes({0xFF, 0xFE}) + Utf16Le(u"08:00:00=a\r\n09:00:00=开会\r\n"_s) + Bytes({'x'}),
         {u"08:00:00=a"_s, u"09:00:00=开会"_s},
         badBytes},
        {"UTF-8 with one bad byte",
         "\xEF\xBB\xBF"
         "08:00:00=\xE5\xBC\x80\xE4\xBC\x9A\r\n09:00:00=\xFF\r\n",
         {u"08:00:00=开会"_s, u"09:00:00=\uFFFD"_s},
         badBytes},
        {"NUL in ANSI",
         QByteArray("08:00:00=a\r\n09:00\0:00=b\r\n10:00:00=c\r\n", 37),
         {"08:00:00=a", "09:00"},
         nul},
        {"NUL in marked UTF-16",
         Bytes({0xFE, 0xFF}) + Utf16Be(u"08:00:00=a\r\n"_s) + Bytes({0, 0}) +
             Utf16Be(u"09:00:00=b\r\n"_s),
         {"08:00:00=a"},
         nul},
        {"NUL in UTF-16 without mark",
         Utf16Le(u"08:00:00=a\r\n"_s) + Bytes({0, 0}) + Utf16Le(u"09:00:00=b\r\n"_s),
         {"08:00:00=a"},
         nul},
        {"UTF-16 without mark not certain enough",
         Utf16Le(u"08:00:00=a\r\n九:00:00=b\r\n"_s),
         {"0"},
         nul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf("time.dat");
        Write(path, c.bytes);
        AlarmFile file(kUtf8);
        const LoadedList loaded = file.Load(path);
        EXPECT_EQ(loaded.lines, c.lines);
        EXPECT_FALSE(DecodeAlarmText(c.bytes, kUtf8).exact);
        const QString error = ErrorOf(
            [&] { file.Save(path, c.lines + QStringList{u"10:00:00=b"_s}, loaded.writeBack); });
        EXPECT_EQ(error,
                  "Cannot create file \"" + path + "\". " + c.reason + ", so it is left as it is");
        EXPECT_EQ(Read(path), c.bytes);
        EXPECT_EQ(FolderEntries(), QStringList({"time.dat"}));
    }
}

// The messages name the file as the user knows it, not by the path opened.
TEST_F(AlarmFileTest, MessagesUseTheShownName)
{
    const QString shown = u"/home/用户/闹钟/time.dat"_s;
    ASSERT_TRUE(QDir().mkdir(PathOf("folder")));
    AlarmFile file(kUtf8);
    EXPECT_EQ(ErrorOf([&] { file.Load(PathOf("folder"), shown); }),
              "Cannot open file \"" + shown + "\". Is a directory");
    EXPECT_EQ(ErrorOf([&] { file.Save(PathOf("folder"), {"a"}, WriteBack::Unread(), shown); }),
              "Cannot create file \"" + shown +
                  "\". It could not be read when the list was loaded, so it is left as it is");
    EXPECT_EQ(
        ErrorOf([&] { file.Save(PathOf("missing/time.dat"), {"a"}, WriteBack::Unread(), shown); }),
        "Cannot create file \"" + shown + "\". No such file or directory");

    const QString path = PathOf("time.dat");
    Write(path, QByteArray("a\0b", 3));
    const WriteBack writeBack = file.Load(path, shown).writeBack;
    EXPECT_TRUE(ErrorOf([&] {
                    file.Save(path, {"a"}, writeBack, shown);
                }).startsWith("Cannot create file \"" + shown + "\". It holds a NUL"));
}

TEST_F(AlarmFileTest, SaveThatCannotCreateFailsWithTheSystemsReason)
{
    ASSERT_TRUE(QDir().mkdir(PathOf("folder")));
    Write(PathOf("plain"), "x");
    struct Case
    {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {PathOf("folder"), "Is a directory"},          // the target is a folder
        {PathOf("plain/time.dat"), "Not a directory"}, // its folder is a file
        {PathOf("missing/time.dat"), "No such file or directory"},
    };
    AlarmFile file(kUtf8);
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { file.Save(c.path, {"a"}, WriteBack{}); }),
                  "Cannot create file \"" + c.path + "\". " + c.reason);
    }
    EXPECT_EQ(FolderEntries(), QStringList({"folder", "plain"}));
    EXPECT_EQ(QDir(PathOf("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(Read(PathOf("plain")), "x");
}

// A write that fails half way (here: the file size limit, which binds root
// too) leaves the old file as it was and no temporary file behind.
TEST_F(AlarmFileTest, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    const QString path = PathOf("time.dat");
    Write(path, "07:00:00=old\r\n");

    struct rlimit saved
    {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const QString error = ErrorOf([&] {
        AlarmFile(kUtf8).Save(path, {"07:00:00=a much longer list than before"}, WriteBack{});
    });

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(error, "Cannot create file \"" + path + "\". File too large");
    EXPECT_EQ(Read(path), "07:00:00=old\r\n");
    EXPECT_EQ(FolderEntries(), QStringList({"time.dat"}));
}

// Permission bits do not bind root, so as root the child gives that up and
// runs as nobody; 77 when nobody cannot reach the folder.
int BecomeNobody(const QString& folder)
{
    if (geteuid() != 0)
        return 0;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        return 2;
    return access(QFile::encodeName(folder).constData(), X_OK) == 0 ? 0 : 77;
}

// Something other than a regular file under the name time.dat (or a file too
// large to be a list) is refused at once, with the file named, and is not
// replaced by the next save.
TEST_F(AlarmFileTest, OnlyARegularFileOfBoundedSizeIsRead)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> make;
        QString reason;
    };
    const Case cases[] = {
        {"FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p), 0644) == 0; },
         "Not a regular file"},
        {"link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); },
         "Not a regular file"},
        {"link to /dev/null", [](const QString& p) { return QFile::link("/dev/null", p); },
         "Not a regular file"},
        {"one byte over 64 MiB",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.resize(kAlarmFileMaxBytes + 1);
         },
         "File is larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(u"time-%1.dat"_s.arg(&c - cases));
        ASSERT_TRUE(c.make(path));
        const QFileInfo before(path);
        // Not as root: a save that followed the link would replace the device.
        ASSERT_TRUE(QFile::setPermissions(
            dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadOther | QFileDevice::ExeOther));
        const ChildResult result = RunInChild(
            [&] {
                if (const int code = BecomeNobody(dir_.path()); code != 0)
                    return code;
#if !defined(__SANITIZE_ADDRESS__)
                // Far more than a list needs, far less than /dev/zero gives.
                const rlimit memory{256 << 20, 256 << 20};
                if (setrlimit(RLIMIT_DATA, &memory) != 0)
                    return 2;
#endif
                return 0;
            },
            [&] {
                AlarmFile file(kUtf8);
                const QString loaded = ErrorOf([&] { file.Load(path, u"shown"_s); });
                const QString saved =
                    ErrorOf([&] { file.Save(path, {"07:00:00=a"}, WriteBack::Unread()); });
                const QString ahead = file.ReadAhead(path) ? u"read ahead"_s : u"none ahead"_s;
                return QString(loaded + u'\n' + saved + u'\n' + ahead);
            });
        if (result.exitCode == 77)
            GTEST_SKIP() << "nobody cannot reach " << dir_.path().toStdString();
        if (!result.finished) {
            ADD_FAILURE() << "the load blocked";
            continue;
        }
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.error, "Cannot open file \"shown\". " + c.reason +
                                    "\nCannot create file \"" + path +
                                    "\". It could not be read when the list was loaded, so it "
                                    "is left as it is\nnone ahead");
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
}

// Where a save in place keeps its copy, a FIFO would wait for a writer and a
// link would lead elsewhere: neither holds up the load nor is taken for a
// copy, and what was there is cleared away.
TEST_F(AlarmFileTest, WhatIsNotACopyWhereTheCopyIsKeptHoldsUpNoLoad)
{
    const QString path = PathOf("time.dat");
    const QString copy = PathOf("state/list-copy.dat");
    const QString elsewhere = PathOf("elsewhere.dat");
    ASSERT_TRUE(QDir().mkpath(PathOf("state")));
    Write(path, "07:00:00=a\r\n");
    // A whole copy of a save into this very list, which a link there must
    // not get written into place.
    Write(elsewhere, InPlaceSaveCopy(QFile::encodeName(path), "08:00:00=b\r\n", Read(path)));
    const std::function<bool()> makers[] = {
        [&] { return mkfifo(QFile::encodeName(copy).constData(), 0600) == 0; },
        [&] { return QFile::link(elsewhere, copy); },
    };
    for (const auto& make : makers) {
        SCOPED_TRACE(&make - makers);
        ASSERT_TRUE(make());
        const ChildResult result =
            RunInChild([&] { return AlarmFile(kUtf8, copy).Load(path).lines.join(u'|'); });
        ASSERT_TRUE(result.finished) << "the load waited for a writer";
        EXPECT_EQ(result.error, "07:00:00=a");
        EXPECT_EQ(Read(path), "07:00:00=a\r\n");
        EXPECT_FALSE(QFileInfo(copy).isSymLink() || QFileInfo::exists(copy));
        EXPECT_TRUE(QFileInfo::exists(elsewhere));
    }
}

// A save killed before its rename leaves its temporary file beside the list,
// where a sync tool would copy it everywhere: the next load clears it, and
// nothing that is not one of the program's own.
TEST_F(AlarmFileTest, ALoadClearsWhatASaveKilledBeforeItsRenameLeft)
{
    const QString path = PathOf("time.dat");
    Write(path, "07:00:00=old\r\n");
    const QStringList others = {".other.dat.vellidor-save-AbCdEf1234", ".time.dat.backup",
                                ".time.dat.vellidor-save-short", "notes.txt", "time.dat.AbC123"};
    for (const QString& other : others)
        Write(PathOf(other), "the user's own");
    // Killed by the file size limit's signal as it writes.
    const ChildResult killed = RunInChild(
        [] {
            const rlimit small{8, 8};
            std::signal(SIGXFSZ, SIG_DFL);
            return setrlimit(RLIMIT_FSIZE, &small) == 0 ? 0 : 2;
        },
        [&] {
            AlarmFile(kUtf8).Save(path, {"07:00:00=a much longer list than before"}, WriteBack{});
            return QString();
        });
    ASSERT_EQ(killed.exitCode, -SIGXFSZ);
    ASSERT_EQ(FolderEntries().size(), others.size() + 2) << "the killed save left nothing";

    EXPECT_EQ(AlarmFile(kUtf8).Load(path).lines, QStringList{"07:00:00=old"});
    QStringList kept = others;
    kept.insert(kept.indexOf("time.dat.AbC123"), "time.dat");
    EXPECT_EQ(FolderEntries(), kept);
}

TEST_F(AlarmFileTest, FileOfExactly64MiBIsRead)
{
    const QString path = PathOf("time.dat");
    Write(path, "07:30:00=a\r\n");
    ASSERT_TRUE(QFile::resize(path, kAlarmFileMaxBytes)); // the rest reads as NULs
    EXPECT_EQ(AlarmFile(kUtf8).Load(path).lines, QStringList{"07:30:00=a"});
}

// A folder the user may not write into, holding a time.dat they may write:
// saving rewrites the file in place, where a new file could not be made.
TEST_F(AlarmFileTest, ReadOnlyFolderStillTakesASaveIntoAWritableFile)
{
    struct Case
    {
        const char* name;
        bool exists;
        bool writable;
        QString error; // empty: saved
    };
    const Case cases[] = {
        {"writable file", true, true, {}},
        {"read-only file", true, false, "Permission denied"},
        {"no file", false, true, "Permission denied"},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QTemporaryDir state;
        ASSERT_TRUE(dir.isValid() && state.isValid());
        ASSERT_TRUE(QFile::setPermissions(state.path(), QFileDevice::Permissions(0x7777)));
        const QString path = dir.filePath("time.dat");
        const QByteArray old = "07:00:00=old\r\n";
        if (c.exists) {
            Write(path, old);
            const auto others = c.writable ? QFileDevice::WriteOther | QFileDevice::WriteOwner
                                           : QFileDevice::Permissions();
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner |
                                                        QFileDevice::ReadOther | others));
        }
        // Root keeps the folder to itself and hands nobody a way in.
        ASSERT_TRUE(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                            QFileDevice::ExeOther |
                            (root ? QFileDevice::WriteOwner : QFileDevice::Permissions())));
        const ChildResult result =
            RunInChild([&] { return BecomeNobody(dir.path()); },
                       [&] {
                           AlarmFile file(kUtf8, state.filePath("list-copy.dat"));
                           WriteBack writeBack;
                           const QString loaded =
                               ErrorOf([&] { writeBack = file.Load(path).writeBack; });
                           if (!loaded.isEmpty())
                               return loaded;
                           return ErrorOf([&] {
                               file.Save(path, {"07:00:00=old", u"08:00:00=新"_s}, writeBack);
                           });
                       });
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        if (result.exitCode == 77)
            GTEST_SKIP() << "nobody cannot reach " << dir.path().toStdString();
        ASSERT_TRUE(result.finished);
        ASSERT_EQ(result.exitCode, 0);
        if (c.error.isEmpty()) {
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(Read(path), "07:00:00=old\r\n08:00:00=\xE6\x96\xB0\r\n");
        } else {
            EXPECT_EQ(result.error, "Cannot create file \"" + path + "\". " + c.error);
            EXPECT_EQ(c.exists ? Read(path) : QByteArray("<unreadable>"),
                      c.exists ? old : QByteArray("<unreadable>"));
        }
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            c.exists ? QStringList{"time.dat"} : QStringList{});
        EXPECT_EQ(
            QDir(state.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{})
            << "the copy of the list stays behind";
    }
}

} // namespace
