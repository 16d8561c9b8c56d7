#include "Settings.h"

#include "AppError.h"
#include "DurableFile.h"
#include "StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SettingsFile::SettingsFile(QString besideList, QString inConfig)
    : besideList_(std::move(besideList)), inConfig_(std::move(inConfig))
{}

QString SettingsFile::Path() const
{
    if (QFileInfo::exists(besideList_) || !QFileInfo::exists(inConfig_))
        return besideList_;
    return inConfig_;
}

SettingsText SettingsFile::Load() const
{
    const QString path = Path();
    // Only this list's copy saves there. The config folder's file may be
    // another list's copy's as well, saving at this very moment.
    ClearCutShortSaves(besideList_);
    // A settings file is a few lines; a huge one is not one of ours. Read as
    // the list is, so that a FIFO or a device there cannot hold up the start.
    constexpr qint64 kMostBytes = 64 * 1024;
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadSmallFile(path, kMostBytes);
    } catch (const FileFailure& failure) {
        SettingsText unread;
        unread.problem = QStringLiteral("无法读取设置文件 %1（%2），已改用默认设置。")
                             .arg(path, failure.Reason());
        return unread;
    }
    if (!bytes)
        return {};
    SettingsText read = ReadSettings(*bytes);
    if (!read.problem.isEmpty())
        read.problem =
            QStringLiteral("设置文件 %1 有误（%2），已改用默认设置。").arg(path, read.problem);
    return read;
}

void SettingsFile::Save(const SettingsText& read, const AlarmSettings& values)
{
    const QByteArray bytes = WriteSettings(read, values);
    const QString path = Path();
    try {
        WriteFileDurably(path, bytes);
        return;
    } catch (const FileFailure& failure) {
        if (path != besideList_ || QFileInfo::exists(besideList_))
            throw StateSaveError(path, failure.Reason());
    }
    // The list's folder takes no new file: the settings go to the config folder.
    MakeFolders(QFileInfo(inConfig_).absolutePath());
    try {
        WriteFileDurably(inConfig_, bytes);
    } catch (const FileFailure& failure) {
        throw StateSaveError(inConfig_, failure.Reason());
    }
}
