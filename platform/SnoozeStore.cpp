#include "SnoozeStore.h"

#include "DurableFile.h"
#include "StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

KeptSnoozes LoadSnoozes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadSnoozes(file.read(1024 * 1024));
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
