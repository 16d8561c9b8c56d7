#include "DurableFile.h"

#include "AppError.h"
#include "Product.h"
#include "StateFolder.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString FileFailure::Reason() const
{
    return refusal.isEmpty() ? SystemReason(error) : refusal;
}

namespace {

[[noreturn]] void Fail(int error)
{
    throw FileFailure{{}, error};
}

qint64 Ns(const timespec& t)
{
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 WallNowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}

FileVersion FactsOf(const struct stat& info)
{
    FileVersion facts;
    facts.exists = true;
    facts.device = static_cast<quint64>(info.st_dev);
    facts.inode = static_cast<quint64>(info.st_ino);
    facts.size = static_cast<qint64>(info.st_size);
    facts.modifiedNs = Ns(info.st_mtim);
    facts.changedNs = Ns(info.st_ctim);
    return facts;
}

size_t HashOf(const QByteArray& bytes)
{
    return qHashBits(bytes.constData(), static_cast<size_t>(bytes.size()));
}

FileFailure TooLarge(qint64 maxBytes)
{
    const QString size = maxBytes % (1024 * 1024) == 0
                             ? QStringLiteral("%1 MiB").arg(maxBytes / (1024 * 1024))
                         : maxBytes % 1024 == 0 ? QStringLiteral("%1 KiB").arg(maxBytes / 1024)
                                                : QStringLiteral("%1 bytes").arg(maxBytes);
    return FileFailure{QStringLiteral("File is larger than %1").arg(size)};
}

// None when a file of this kind and size may be read, else why not. A device
// would be read without end and a FIFO would wait for a writer.
std::optional<FileFailure> RefusalFor(const struct stat& info, qint64 maxBytes)
{
    if (S_ISDIR(info.st_mode))
        return FileFailure{{}, EISDIR};
    if (!S_ISREG(info.st_mode))
        return FileFailure{QStringLiteral("Not a regular file")};
    if (info.st_size > maxBytes)
        return TooLarge(maxBytes);
    return std::nullopt;
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// A regular file of at most maxBytes (by default the largest list), read
// whole from fd; anything else refused. info: the file as the read left it.
QByteArray ReadBounded(int fd, struct stat& info, qint64 maxBytes = kAlarmFileMaxBytes)
{
    if (::fstat(fd, &info) != 0)
        Fail(errno);
    if (const std::optional<FileFailure> refusal = RefusalFor(info, maxBytes))
        throw *refusal;
    // A file that grows after the check is still read no further than this.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (bytes.size() <= maxBytes) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno);
        if (got == 0)
            break;
        bytes.append(chunk.constData(), static_cast<qsizetype>(got));
    }
    if (bytes.size() > maxBytes)
        throw TooLarge(maxBytes);
    // What the bytes are: a writer that finished meanwhile shows in the facts.
    if (::fstat(fd, &info) != 0)
        Fail(errno);
    return bytes;
}

// Non-blocking, and checked again once open: what is there now may no longer
// be what was looked at first. None when the file is not there. Without
// followLinks, a link there is refused rather than followed.
std::optional<QByteArray> ReadFile(const QByteArray& name, struct stat& info,
                                   qint64 maxBytes = kAlarmFileMaxBytes, bool followLinks = true)
{
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(errno);
    }
    if (S_ISLNK(info.st_mode))
        Fail(ELOOP);
    if (const std::optional<FileFailure> refusal = RefusalFor(info, maxBytes))
        throw *refusal;
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                                     (followLinks ? 0 : O_NOFOLLOW)));
    if (fd.Get() < 0)
        Fail(errno);
    return ReadBounded(fd.Get(), info, maxBytes);
}

void WriteAt(int fd, const QByteArray& bytes, qint64 offset = 0)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done,
                                         static_cast<size_t>(bytes.size() - done), offset + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(written < 0 ? errno : EIO);
        done += written;
    }
}

void Sync(int fd)
{
    if (::fsync(fd) != 0)
        Fail(errno);
}

// So that a rename is on disk before what depends on it.
void SyncFolderOf(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : name.left(slash);
    const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

// The bytes just written through fd marked as this program's: their time of
// modification is put one nanosecond before the system's stamp of the write
// (or what the file system makes of that), so that a write by anyone after
// it, even within the same tick of the file system's clock, leaves a later
// one. Returns the file's facts afterwards, settled when that took; a file
// whose times only its owner may set just keeps the system's.
FileVersion StampOwnWrite(int fd, const QByteArray& bytes)
{
    struct stat written = {};
    if (::fstat(fd, &written) != 0)
        Fail(errno);
    timespec times[2] = {{0, UTIME_OMIT}, written.st_mtim};
    if (times[1].tv_nsec > 0) {
        --times[1].tv_nsec;
    } else {
        --times[1].tv_sec;
        times[1].tv_nsec = 999'999'999;
    }
    struct stat marked = written;
    const bool set = ::futimens(fd, times) == 0 && ::fstat(fd, &marked) == 0;
    FileVersion version = FactsOf(set ? marked : written);
    version.hash = HashOf(bytes);
    version.settled = set && Ns(marked.st_mtim) < Ns(written.st_mtim);
    return version;
}

// The whole file replaced by bytes, in place: written over from the start, cut
// to length, marked as ours and flushed.
FileVersion RewriteInPlace(int fd, const QByteArray& bytes)
{
    WriteAt(fd, bytes);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        Fail(errno);
    const FileVersion version = StampOwnWrite(fd, bytes);
    Sync(fd);
    return version;
}

constexpr char kTemporaryLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kTemporaryRandomLength = 10;

// A save's temporary file beside name is ".<its name>.vellidor-save-" and ten
// random letters: hidden, and named so that nothing but a save of this
// program's matches, so that what a killed save left can be cleared.
QByteArray TemporaryPrefix(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return name.left(slash + 1) + '.' + name.mid(slash + 1) + '.' + Product::kId + "-save-";
}

bool IsTemporaryOf(const QByteArray& entry, const QByteArray& prefix)
{
    if (entry.size() != prefix.size() + kTemporaryRandomLength || !entry.startsWith(prefix))
        return false;
    for (const char letter : entry.mid(prefix.size()))
        if (std::strchr(kTemporaryLetters, letter) == nullptr || letter == '\0')
            return false;
    return true;
}

// A fresh file beside name, not there before, for this save alone; or, given
// one, the file of that name (in a folder of the program's own) emptied.
std::pair<int, QByteArray> CreateTemporaryBeside(const QByteArray& name, const QByteArray& fixed)
{
    if (!fixed.isEmpty())
        return {::open(fixed.constData(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600),
                fixed};
    const QByteArray prefix = TemporaryPrefix(name);
    for (int attempt = 0;; ++attempt) {
        QByteArray temporary = prefix;
        for (int i = 0; i < kTemporaryRandomLength; ++i)
            temporary += kTemporaryLetters[QRandomGenerator::global()->bounded(
                int(sizeof kTemporaryLetters) - 1)];
        // The user's alone, as the alarms' messages are theirs; a file it
        // replaces gives it its own mode before it takes its place.
        const int fd =
            ::open(temporary.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0 || errno != EEXIST || attempt == 100)
            return {fd, temporary};
    }
}

// Removes from name's folder the temporary files of name's saves that were
// killed before their rename: regular files under the saves' own naming.
void ClearTemporariesOf(const QByteArray& name)
{
    const QByteArray prefix = TemporaryPrefix(name);
    const qsizetype slash = prefix.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : prefix.left(slash);
    const QByteArray entryPrefix = prefix.mid(slash + 1);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* const entries = ::fdopendir(fd);
    if (entries == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        struct stat info = {};
        if (IsTemporaryOf(entryName, entryPrefix) &&
            ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(entries);
}

// bytes as the file name, all or nothing: a temporary file beside it,
// flushed, renamed over it. Keeps the permissions of a file it replaces.
// Throws FileFailure with the temporary file removed; errno tells a folder
// that takes no new file.
FileVersion ReplaceAtomically(const QByteArray& name, const QByteArray& bytes,
                              const struct stat* replaced, const QByteArray& fixedTemporary = {})
{
    auto [fd, temporary] = CreateTemporaryBeside(name, fixedTemporary);
    if (fd < 0)
        Fail(errno);
    // Open until after the rename, to see the file as renamed; its bytes are
    // flushed by then, so there is nothing left for a close to report.
    const Descriptor file(fd);
    FileVersion version;
    try {
        if (replaced && ::fchmod(fd, replaced->st_mode & 07777) != 0)
            Fail(errno);
        WriteAt(fd, bytes);
        version = StampOwnWrite(fd, bytes);
        Sync(fd);
        if (::rename(temporary.constData(), name.constData()) != 0)
            Fail(errno);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
    // The rename stamps the file's change time. Nothing else may have written
    // it in between for the version to stay settled.
    struct stat renamed = {};
    if (::fstat(fd, &renamed) == 0) {
        FileVersion after = FactsOf(renamed);
        after.hash = version.hash;
        after.settled =
            version.settled && after.size == version.size && after.modifiedNs == version.modifiedNs;
        version = after;
    } else {
        version.settled = false;
    }
    SyncFolderOf(name);
    return version;
}

// What the folder answers when it takes no new file: a folder without write
// permission, and an immutable one.
bool FolderRefusesNewFiles(int error)
{
    return error == EACCES || error == EPERM;
}

// The file a link leads to is the one replaced; the link stays.
QByteArray ResolvedName(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return QFile::encodeName(info.isSymLink() ? path : info.filePath());
}

} // namespace

std::optional<FileVersion> LookAtFile(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(errno);
    }
    return FactsOf(info);
}

std::optional<FileBytes> ReadWholeFile(const QString& path)
{
    const qint64 began = WallNowNs();
    struct stat info = {};
    std::optional<QByteArray> bytes = ReadFile(QFile::encodeName(path), info);
    if (!bytes)
        return std::nullopt;
    FileBytes read{std::move(*bytes), FactsOf(info)};
    read.version.hash = HashOf(read.bytes);
    read.version.settled = SettledAt(read.version, began);
    return read;
}

void ClearCutShortSaves(const QString& path, bool followLinks)
{
    // Beside the file a link leads to, where the saves went, and beside the
    // link itself.
    const QByteArray name = QFile::encodeName(path);
    ClearTemporariesOf(name);
    const QByteArray target = followLinks ? ResolvedName(path) : name;
    if (TemporaryPrefix(target) != TemporaryPrefix(name))
        ClearTemporariesOf(target);
}

std::optional<QByteArray> ReadSmallFile(const QString& path, qint64 maxBytes, bool followLinks)
{
    struct stat info = {};
    return ReadFile(QFile::encodeName(path), info, maxBytes, followLinks);
}

FileVersion WriteFileDurably(const QString& path, const QByteArray& bytes, const QString& copyPath)
{
    const QByteArray target = ResolvedName(path);
    struct stat existing = {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(EISDIR);
    // A file the user may not write is not replaced behind their back.
    if (exists && ::access(target.constData(), W_OK) != 0)
        Fail(errno);
    try {
        return ReplaceAtomically(target, bytes, exists ? &existing : nullptr);
    } catch (const FileFailure& failure) {
        if (!exists || !FolderRefusesNewFiles(failure.error) || !S_ISREG(existing.st_mode))
            throw;
    }

    // A folder that takes no new files still lets the user keep a file of
    // theirs there: it is rewritten in place. A whole copy of the new bytes
    // is kept first, so a crash half way loses nothing.
    const Descriptor fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0)
        Fail(errno);
    struct stat info = {};
    const QByteArray old = ReadBounded(fd.Get(), info);
    const QByteArray copyName = QFile::encodeName(copyPath);
    if (!copyPath.isEmpty()) {
        const QString folder = QFileInfo(copyPath).absolutePath();
        if (!MakeFolders(folder))
            throw FileFailure{QStringLiteral("Cannot create folder \"%1\"").arg(folder)};
        ReplaceAtomically(copyName, InPlaceSaveCopy(target, bytes, old), nullptr,
                          QByteArray(copyName + ".part"));
    }
    FileVersion version;
    try {
        version = RewriteInPlace(fd.Get(), bytes);
    } catch (const FileFailure&) {
        // The old bytes back, and the copy is no longer wanted; should that
        // fail too, the copy finishes the save at the next load.
        bool restored = true;
        try {
            RewriteInPlace(fd.Get(), old);
        } catch (const FileFailure&) {
            restored = false;
        }
        if (restored && !copyPath.isEmpty())
            ::unlink(copyName.constData());
        throw;
    }
    if (!copyPath.isEmpty())
        ::unlink(copyName.constData());
    return version;
}

FileVersion WriteStateFile(const QString& path, const QByteArray& bytes)
{
    if (!MakeOwnFolder(QFileInfo(path).absolutePath()))
        Fail(errno);
    const QByteArray name = QFile::encodeName(path);
    struct stat existing = {};
    const bool exists = ::lstat(name.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(EISDIR);
    // The rename replaces whatever is there, a link included, and writes
    // through nothing; only a file of its own keeps its mode.
    return ReplaceAtomically(name, bytes,
                             exists && S_ISREG(existing.st_mode) ? &existing : nullptr);
}

void FinishCutShortSave(const QString& path, const QString& copyPath, const QString& shown)
{
    const QByteArray copyName = QFile::encodeName(copyPath);
    // A copy that was still being written: the file was not touched yet.
    ::unlink(QByteArray(copyName + ".part").constData());
    QByteArray text;
    {
        // Like any file read: a FIFO put there must not keep the load waiting.
        const Descriptor fd(::open(copyName.constData(),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        const int error = fd.Get() < 0 ? errno : 0;
        if (error == ENOENT)
            return;
        // A link is no copy a save makes: removed below, never followed.
        if (error != 0 && error != ELOOP)
            throw AppError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(copyPath, SystemReason(error)));
        struct stat info = {};
        try {
            if (fd.Get() >= 0)
                text = ReadBounded(fd.Get(), info);
        } catch (const FileFailure&) {
            // Not a file, or bigger than any copy a save makes: not one of ours.
            text.clear();
        }
    }
    const std::optional<CutShortSave> copy = ReadInPlaceSaveCopy(text);
    const QByteArray target = ResolvedName(path);
    // Another file's copy, under a name that happens to be the same.
    if (copy && copy->target != target)
        return;
    if (copy) {
        struct stat info = {};
        std::optional<QByteArray> now;
        try {
            now = ReadFile(target, info);
        } catch (const FileFailure&) {
            // Left for the load to report.
            return;
        }
        if (now && *now != copy->newBytes &&
            IsPartWayFromTo(*now, copy->oldBytes, copy->newBytes)) {
            try {
                const Descriptor fd(
                    ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
                if (fd.Get() < 0)
                    Fail(errno);
                RewriteInPlace(fd.Get(), copy->newBytes);
            } catch (const FileFailure& failure) {
                throw AppError(QStringLiteral("Cannot open file \"%1\". A save into it was cut "
                                              "short and cannot be finished: %2")
                                   .arg(shown, failure.Reason()));
            }
        }
    }
    ::unlink(copyName.constData());
}

AppError StateSaveError(const QString& path, const QString& reason)
{
    return AppError(QStringLiteral("无法保存文件“%1”：%2").arg(path, reason));
}
