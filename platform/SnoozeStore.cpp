#include "SnoozeStore.h"

#include "DurableFile.h"
#include "SystemReason.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

KeptSnoozes LoadSnoozes(const QString& path)
{
    // Far more than the snoozes of any list; read as the list is, so that
    // nothing put there can hold up the start.
    constexpr qint64 kMostBytes = 1024 * 1024;
    // The program's own file: a link put there is not followed.
    ClearCutShortSaves(path, false);
    try {
        const std::optional<QByteArray> bytes = ReadSmallFile(path, kMostBytes, false);
        return bytes ? ReadSnoozes(*bytes) : KeptSnoozes{};
    } catch (const FileFailure& failure) {
        std::fprintf(stderr, "vellidor: the snoozes kept in %s are ignored: %s\n", qPrintable(path),
                     qPrintable(failure.Reason()));
        std::fflush(stderr);
        return {};
    }
}

void SaveSnoozes(const QString& path, const KeptSnoozes& kept)
{
    if (kept.snoozes.isEmpty()) {
        // Whatever is there goes, a link itself rather than what it leads to.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throw StateSaveError(path, SystemReason(errno));
        return;
    }
    try {
        WriteStateFile(path, WriteSnoozes(kept));
    } catch (const FileFailure& failure) {
        throw StateSaveError(path, failure.Reason());
    }
}
