#include "AlarmFile.h"

#include "AppError.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Thrown inside this file with the system's words; the callers put the file's
// name in front. The words for an error number are looked up only when asked
// for: a read ahead of the load runs while Qt sets the locale, and drops them.
struct SystemFailure
{
    QString refusal;
    int error = 0;

    QString Reason() const { return refusal.isEmpty() ? SystemReason(error) : refusal; }
};

[[noreturn]] void Fail(int error)
{
    throw SystemFailure{{}, error};
}

// Only a file that is not there at all is a first start; a folder we may not
// look into is an error like any other.
bool IsMissing(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

// None when a file of this kind and size may be read, else why not. A device
// would be read without end and a FIFO would wait for a writer.
std::optional<SystemFailure> RefusalFor(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return SystemFailure{{}, EISDIR};
    if (!S_ISREG(info.st_mode))
        return SystemFailure{QStringLiteral("Not a regular file")};
    if (info.st_size > kAlarmFileMaxBytes)
        return SystemFailure{QStringLiteral("File is larger than 64 MiB")};
    return std::nullopt;
}

FileVersion VersionOf(const struct stat& info, const QByteArray& bytes)
{
    return {true,
            static_cast<quint64>(info.st_dev),
            static_cast<quint64>(info.st_ino),
            static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            qHashBits(bytes.constData(), static_cast<size_t>(bytes.size()))};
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
    // Closed by the caller, who wants to hear of a failed close.
    void Close()
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR)
            Fail(errno);
    }

private:
    int fd_;
};

// A file of at most the largest list, read whole from fd; refused like a load
// refuses it.
QByteArray ReadBounded(int fd, struct stat& info)
{
    if (::fstat(fd, &info) != 0)
        Fail(errno);
    if (const std::optional<SystemFailure> refusal = RefusalFor(info))
        throw *refusal;
    // A file that grows after the check is still read no further than this.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (bytes.size() <= kAlarmFileMaxBytes) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno);
        if (got == 0)
            break;
        bytes.append(chunk.constData(), static_cast<qsizetype>(got));
    }
    if (bytes.size() > kAlarmFileMaxBytes)
        throw SystemFailure{QStringLiteral("File is larger than 64 MiB")};
    // What the bytes are: a writer that finished meanwhile shows in the hash.
    if (::fstat(fd, &info) != 0)
        Fail(errno);
    return bytes;
}

// Non-blocking, and checked again once open: what is there now may no longer
// be what was looked at first. Empty when the file is not there.
std::optional<QByteArray> ReadFile(const QByteArray& name, struct stat& info)
{
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Fail(errno);
    }
    if (const std::optional<SystemFailure> refusal = RefusalFor(info))
        throw *refusal;
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0)
        Fail(errno);
    return ReadBounded(fd.Get(), info);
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

// The whole file replaced by bytes, in place: written over from the start, cut
// to length and flushed.
void RewriteInPlace(int fd, const QByteArray& bytes)
{
    WriteAt(fd, bytes);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        Fail(errno);
    Sync(fd);
}

// A fresh file beside name, not there before, for this save alone; or, given
// one, the file of that name (in a folder of the program's own) emptied.
std::pair<int, QByteArray> CreateTemporaryBeside(const QByteArray& name, const QByteArray& fixed)
{
    if (!fixed.isEmpty())
        return {::open(fixed.constData(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600),
                fixed};
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0;; ++attempt) {
        QByteArray temporary = name + '.';
        for (int i = 0; i < 6; ++i)
            temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100)
            return {fd, temporary};
    }
}

// bytes as the file name, all or nothing: a temporary file beside it,
// flushed, renamed over it. Keeps the permissions of a file it replaces.
// Throws SystemFailure with the temporary file removed; errno tells a folder
// that takes no new file.
FileVersion ReplaceAtomically(const QByteArray& name, const QByteArray& bytes,
                              const struct stat* replaced, const QByteArray& fixedTemporary = {})
{
    auto [fd, temporary] = CreateTemporaryBeside(name, fixedTemporary);
    if (fd < 0)
        Fail(errno);
    Descriptor file(fd);
    try {
        if (replaced && ::fchmod(fd, replaced->st_mode & 07777) != 0)
            Fail(errno);
        WriteAt(fd, bytes);
        Sync(fd);
        struct stat info = {};
        if (::fstat(fd, &info) != 0)
            Fail(errno);
        file.Close();
        if (::rename(temporary.constData(), name.constData()) != 0)
            Fail(errno);
        SyncFolderOf(name);
        return VersionOf(info, bytes);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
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

// The copy a save in place keeps while it writes: the new list and the old,
// so a load can tell what state the file was left in.
constexpr char kCopyMark[] = "vellidor list copy 1\n";

struct CutShortSave
{
    QByteArray target;
    QByteArray newBytes;
    QByteArray oldBytes;
};

} // namespace

QByteArray InPlaceSaveCopy(const QByteArray& target, const QByteArray& newBytes,
                           const QByteArray& oldBytes)
{
    return kCopyMark + target.toHex() + '\n' + QByteArray::number(newBytes.size()) + ' ' +
           QByteArray::number(oldBytes.size()) + '\n' + newBytes + oldBytes;
}

namespace {

std::optional<CutShortSave> ParseCopy(const QByteArray& text)
{
    if (!text.startsWith(kCopyMark))
        return std::nullopt;
    qsizetype at = qsizetype(sizeof kCopyMark) - 1;
    const qsizetype targetEnd = text.indexOf('\n', at);
    const qsizetype sizesEnd = targetEnd < 0 ? -1 : text.indexOf('\n', targetEnd + 1);
    if (sizesEnd < 0)
        return std::nullopt;
    const QByteArray target = QByteArray::fromHex(text.mid(at, targetEnd - at));
    const QList<QByteArray> sizes = text.mid(targetEnd + 1, sizesEnd - targetEnd - 1).split(' ');
    bool newOk = false;
    bool oldOk = false;
    const qint64 newSize = sizes.value(0).toLongLong(&newOk);
    const qint64 oldSize = sizes.size() == 2 ? sizes[1].toLongLong(&oldOk) : -1;
    at = sizesEnd + 1;
    if (!newOk || !oldOk || newSize < 0 || oldSize < 0 || at + newSize + oldSize != text.size())
        return std::nullopt;
    return CutShortSave{target, text.mid(at, newSize), text.mid(at + newSize, oldSize)};
}

// Whether file is what a rewrite of oldBytes into newBytes leaves when cut
// short: the first bytes new, the rest as they were; the length cut only once
// everything was written.
bool IsPartWayFromTo(const QByteArray& file, const QByteArray& oldBytes, const QByteArray& newBytes)
{
    const auto common =
        std::mismatch(file.cbegin(), file.cend(), newBytes.cbegin(), newBytes.cend());
    const qsizetype written = common.first - file.cbegin();
    if (file.size() > oldBytes.size())
        return written == file.size();
    if (file.size() < oldBytes.size())
        return false;
    // Where the old bytes begin to last to the end.
    const auto tail = std::mismatch(file.crbegin(), file.crend(), oldBytes.crbegin());
    const qsizetype kept = file.crend() - tail.first;
    return kept <= written;
}

} // namespace

WriteBack WriteBack::Unread()
{
    return {TextEncoding::Ansi,
            QStringLiteral("It could not be read when the list was loaded, so it is left as it is"),
            std::nullopt};
}

AlarmFile::AlarmFile(QByteArray ansiCodec, QString copyPath)
    : ansiCodec_(std::move(ansiCodec)), copyPath_(std::move(copyPath))
{}

void AlarmFile::FinishCutShortSave(const QString& path, const QString& shown) const
{
    const QByteArray copyName = QFile::encodeName(copyPath_);
    // A copy that was still being written: the file was not touched yet.
    ::unlink(QByteArray(copyName + ".part").constData());
    QByteArray text;
    {
        const Descriptor fd(::open(copyName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (fd.Get() < 0) {
            if (errno == ENOENT)
                return;
            throw AppError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(copyPath_, SystemReason(errno)));
        }
        struct stat info = {};
        try {
            text = ReadBounded(fd.Get(), info);
        } catch (const SystemFailure&) {
            // Bigger than any copy a save makes: not one of ours.
            text.clear();
        }
    }
    const std::optional<CutShortSave> copy = ParseCopy(text);
    const QByteArray target = ResolvedName(path);
    // Another list's copy, under a name that happens to be the same.
    if (copy && copy->target != target)
        return;
    if (copy) {
        struct stat info = {};
        std::optional<QByteArray> now;
        try {
            now = ReadFile(target, info);
        } catch (const SystemFailure&) {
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
            } catch (const SystemFailure& failure) {
                throw AppError(QStringLiteral("Cannot open file \"%1\". A save into it was cut "
                                              "short and cannot be finished: %2")
                                   .arg(shown, failure.Reason()));
            }
        }
    }
    ::unlink(copyName.constData());
}

LoadedList AlarmFile::Load(const QString& path, const QString& shownName, AheadRead* ahead) const
{
    const QString shown = shownName.isEmpty() ? path : shownName;
    if (!copyPath_.isEmpty())
        FinishCutShortSave(path, shown);

    struct stat info = {};
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadFile(QFile::encodeName(path), info);
    } catch (const SystemFailure& failure) {
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(shown, failure.Reason()));
    }
    if (!bytes)
        return {{}, {TextEncoding::Ansi, std::nullopt, FileVersion{}}};

    DecodedText decoded;
    if (ahead && !ahead->taken && ahead->ansiCodec == ansiCodec_ && ahead->bytes == *bytes) {
        decoded = std::move(ahead->decoded);
        ahead->taken = true;
    } else {
        decoded = DecodeAlarmText(*bytes, ansiCodec_);
    }
    LoadedList loaded{std::move(decoded.lines),
                      {decoded.encoding, std::nullopt, VersionOf(info, *bytes)}};
    if (decoded.stoppedAtNul) {
        loaded.writeBack.keep = QStringLiteral("It holds a NUL character and the lines after it "
                                               "could not be read, so it is left as it is");
    } else if (!decoded.exact) {
        loaded.writeBack.keep = QStringLiteral("It holds bytes that are not valid text after its "
                                               "byte-order mark, so it is left as it is");
    }
    return loaded;
}

std::optional<AheadRead> AlarmFile::ReadAhead(const QString& path) const
{
    try {
        struct stat info = {};
        std::optional<QByteArray> bytes = ReadFile(QFile::encodeName(path), info);
        if (!bytes)
            return std::nullopt;
        DecodedText decoded = DecodeAlarmText(*bytes, ansiCodec_);
        return AheadRead{std::move(*bytes), ansiCodec_, std::move(decoded)};
    } catch (const SystemFailure&) {
        return std::nullopt;
    }
}

bool AlarmFile::Changed(const QString& path, const FileVersion& version)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return errno != ENOENT || version.exists;
    // The bytes are read only when nothing else tells.
    FileVersion looked = VersionOf(info, {});
    looked.hash = version.hash;
    if (looked != version)
        return true;
    try {
        const std::optional<QByteArray> bytes = ReadFile(name, info);
        return !bytes || VersionOf(info, *bytes) != version;
    } catch (const SystemFailure&) {
        return true;
    }
}

WriteBack AlarmFile::Save(const QString& path, const QStringList& lines, const WriteBack& writeBack,
                          const QString& shownName) const
{
    const QString shown = shownName.isEmpty() ? path : shownName;
    const auto fail = [&](const QString& reason) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(shown, reason));
    };
    // A list that is there but could not be read exactly must not be replaced
    // by what is on screen now: that would lose or garble it for good.
    if (writeBack.keep && !IsMissing(path))
        fail(*writeBack.keep);
    // Nor one another program wrote since: its lines are not on screen.
    if (writeBack.version && Changed(path, *writeBack.version)) {
        throw ListChangedError(
            QStringLiteral("Cannot create file \"%1\". It was changed by another program after it "
                           "was read, so it is left as it is")
                .arg(shown));
    }

    const QByteArray bytes = EncodeAlarmText(lines, writeBack.encoding, ansiCodec_);
    const QByteArray target = ResolvedName(path);
    try {
        struct stat existing = {};
        const bool exists = ::stat(target.constData(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode))
            Fail(EISDIR);
        // A file the user may not write is not replaced behind their back.
        if (exists && ::access(target.constData(), W_OK) != 0)
            Fail(errno);
        try {
            return {writeBack.encoding, std::nullopt,
                    ReplaceAtomically(target, bytes, exists ? &existing : nullptr)};
        } catch (const SystemFailure& failure) {
            if (!exists || !FolderRefusesNewFiles(failure.error) || !S_ISREG(existing.st_mode))
                throw;
        }

        // A folder that takes no new files still lets the user keep a list in
        // a file of theirs there: it is rewritten in place. A whole copy of the
        // new list is kept first, so a crash half way loses nothing.
        const Descriptor fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.Get() < 0)
            Fail(errno);
        struct stat info = {};
        const QByteArray old = ReadBounded(fd.Get(), info);
        const QByteArray copyName = QFile::encodeName(copyPath_);
        if (!copyPath_.isEmpty()) {
            const QString folder = QFileInfo(copyPath_).absolutePath();
            if (!QDir().mkpath(folder))
                throw SystemFailure{QStringLiteral("Cannot create folder \"%1\"").arg(folder)};
            ReplaceAtomically(copyName, InPlaceSaveCopy(target, bytes, old), nullptr,
                              QByteArray(copyName + ".part"));
        }
        try {
            RewriteInPlace(fd.Get(), bytes);
        } catch (const SystemFailure&) {
            // The old list back, and the copy is no longer wanted; should that
            // fail too, the copy finishes the save at the next load.
            bool restored = true;
            try {
                RewriteInPlace(fd.Get(), old);
            } catch (const SystemFailure&) {
                restored = false;
            }
            if (restored && !copyPath_.isEmpty())
                ::unlink(copyName.constData());
            throw;
        }
        if (::fstat(fd.Get(), &info) != 0)
            Fail(errno);
        if (!copyPath_.isEmpty())
            ::unlink(copyName.constData());
        return {writeBack.encoding, std::nullopt, VersionOf(info, bytes)};
    } catch (const SystemFailure& failure) {
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shown, failure.Reason()));
    }
}
