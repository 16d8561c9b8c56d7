#include "ExecutableFolder.h"

#include "SystemReason.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole target of a link, however long.
QByteArray ReadLink(const QByteArray& link, int& error)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::readlink(link.constData(), target.data(), target.size());
        if (size < 0) {
            error = errno;
            return {};
        }
        if (size < target.size()) {
            target.truncate(size);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

ExecutableFolder::ExecutableFolder(const QByteArray& link, const QString& knownPath)
{
    int error = 0;
    QByteArray target = ReadLink(link, error);
    if (target.isEmpty() && knownPath.startsWith(u'/'))
        target = QFile::encodeName(knownPath);
    if (target.isEmpty()) {
        error_ = QStringLiteral("cannot read %1: %2")
                     .arg(QString::fromLocal8Bit(link), SystemReason(error ? error : ENOENT));
        return;
    }
    const qsizetype slash = target.lastIndexOf('/');
    // The kernel appends this to an executable that was removed or replaced.
    if (!target.startsWith('/') || slash < 0 || target.endsWith(" (deleted)")) {
        error_ =
            QStringLiteral("the program's file is gone: %1").arg(QString::fromLocal8Bit(target));
        return;
    }
    native_ = slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
    shown_ = QFile::decodeName(native_);
    if (QFile::encodeName(shown_) == native_) {
        path_ = shown_;
        return;
    }
    // Qt would open the replacement characters, not the folder: go through
    // a descriptor of the folder instead, which names it in plain ASCII.
    descriptor_ = ::open(native_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) {
        error_ = QStringLiteral("cannot open the program's folder %1: %2")
                     .arg(shown_, SystemReason(errno));
        return;
    }
    path_ = QStringLiteral("/proc/self/fd/") + QString::number(descriptor_);
}

ExecutableFolder::~ExecutableFolder()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}
