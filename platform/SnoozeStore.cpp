#include "SnoozeStore.h"

#include "DurableFile.h"
#include "StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

KeptSnoozes LoadSnoozes(const QString& path)
{
    // Far more than the snoozes of any list; read as the list is, so that
    // nothing put there can hold up the start.
    constexpr qint64 kMostBytes = 1024 * 1024;
    ClearCutShortSaves(path);
    try {
        const std::optional<QByteArray> bytes = ReadSmallFile(path, kMostBytes);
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
        QFile file(path);
        if (file.exists() && !file.remove())
            throw StateSaveError(path, file.errorString());
        return;
    }
    MakeFolders(QFileInfo(path).absolutePath());
    try {
        WriteFileDurably(path, WriteSnoozes(kept));
    } catch (const FileFailure& failure) {
        throw StateSaveError(path, failure.Reason());
    }
}
