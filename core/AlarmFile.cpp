#include "AlarmFile.h"

#include "AppError.h"
#include "SystemReason.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Qt has its own words for a folder or a file it may not write, and puts the
// path into them; the system's own words are clearer.
QString SaveReasonFor(const QString& path, const QFileDevice& file)
{
    const QFileInfo info(path);
    if (info.isDir())
        return SystemReason(EISDIR);
    if (info.exists() && !info.isWritable())
        return SystemReason(EACCES);
    return file.errorString();
}

// Only a file that is not there at all is a first start; a folder we may not
// look into is an error like any other.
bool IsMissing(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

// Empty when a file of this kind and size may be read, else why not. A device
// would be read without end and a FIFO would wait for a writer.
QString RefusalFor(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return SystemReason(EISDIR);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("Not a regular file");
    if (info.st_size > kAlarmFileMaxBytes)
        return QStringLiteral("File is larger than 64 MiB");
    return {};
}

} // namespace

WriteBack WriteBack::Unread()
{
    return {
        TextEncoding::Ansi,
        QStringLiteral("It could not be read when the list was loaded, so it is left as it is")};
}

AlarmFile::AlarmFile(QByteArray ansiCodec) : ansiCodec_(std::move(ansiCodec)) {}

LoadedList AlarmFile::Load(const QString& path, const QString& shownName) const
{
    const QString shown = shownName.isEmpty() ? path : shownName;
    const auto failure = [&](const QString& reason) {
        return AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(shown, reason));
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        throw failure(SystemReason(errno));
    }
    if (const QString refusal = RefusalFor(info); !refusal.isEmpty())
        throw failure(refusal);

    // Non-blocking, and checked again once open: what is there now may no
    // longer be what was looked at above.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw failure(SystemReason(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw failure(file.errorString());
    }
    if (::fstat(fd, &info) != 0)
        throw failure(SystemReason(errno));
    if (const QString refusal = RefusalFor(info); !refusal.isEmpty())
        throw failure(refusal);

    // A file that grows after the check is still read no further than this.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (bytes.size() <= kAlarmFileMaxBytes) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw failure(file.errorString());
        if (got == 0)
            break;
        bytes.append(chunk.constData(), static_cast<qsizetype>(got));
    }
    if (bytes.size() > kAlarmFileMaxBytes)
        throw failure(QStringLiteral("File is larger than 64 MiB"));

    DecodedText decoded = DecodeAlarmText(bytes, ansiCodec_);
    LoadedList loaded{std::move(decoded.lines), {decoded.encoding, std::nullopt}};
    if (decoded.stoppedAtNul) {
        loaded.writeBack.keep = QStringLiteral("It holds a NUL character and the lines after it "
                                               "could not be read, so it is left as it is");
    } else if (!decoded.exact) {
        loaded.writeBack.keep = QStringLiteral("It holds bytes that are not valid text after its "
                                               "byte-order mark, so it is left as it is");
    }
    return loaded;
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

    const QByteArray bytes = EncodeAlarmText(lines, writeBack.encoding, ansiCodec_);

    // An unfinished QSaveFile removes its temporary file when it goes out of
    // scope, so every throw below leaves the folder as it was.
    QSaveFile file(path);
    // A folder that takes no new files still lets the user keep a list in a
    // file of theirs there: it is then rewritten in place. (Such a folder
    // refuses the removal on a failed write as well.)
    file.setDirectWriteFallback(true);
    // Unbuffered: Qt's buffered flush takes a short write (file too large, disk
    // full) for success and would commit a truncated list.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(SaveReasonFor(path, file));
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            fail(file.errorString().isEmpty() ? SystemReason(EIO) : file.errorString());
        done += written;
    }
    if (!file.commit())
        fail(file.errorString());
    return {writeBack.encoding, std::nullopt};
}
